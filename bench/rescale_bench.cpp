// The time the window's resize handler takes: the program's own window, resized back and forth
// between its first size and one and a half times it, with the handler bound by its layout
// timed on each call. Run it on a display (or on Qt's offscreen platform):
//
//   rescale_bench [--resizes N] [--json FILE]

#include "Application.h"
#include "ComponentClasses.h"
#include "Figures.h"
#include "quoltera.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

int Measure(int Resizes, const std::string& Json) {
    Application->Initialize();
    RegisterComponentClasses(Application->Classes());
    Application->CreateForm(Form1);
    Form1->Show();

    std::vector<double> handlerUs;
    const TNotifyEvent handler = Form1->OnResize;
    Form1->OnResize = [&](TObject* Sender) {
        const TClock::time_point start = TClock::now();
        handler(Sender);
        handlerUs.push_back(
            std::chrono::duration<double, std::micro>(TClock::now() - start).count());
    };

    // Lets the window manager frame the window first; that resize is not counted.
    const auto settle = [](int Milliseconds) {
        const TClock::time_point until = TClock::now() + std::chrono::milliseconds(Milliseconds);
        while (TClock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    settle(500);
    handlerUs.clear();
    const int width = Form1->Width();
    const int height = Form1->Height();
    for (int i = 0; i < Resizes; ++i) {
        const std::size_t seen = handlerUs.size();
        if (i % 2 == 0) {
            Form1->SetSize(width * 3 / 2, height * 3 / 2);
        } else {
            Form1->SetSize(width, height);
        }
        const TClock::time_point deadline = TClock::now() + std::chrono::seconds(2);
        while (handlerUs.size() == seen && TClock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (handlerUs.size() == seen) {
            std::fprintf(stderr, "rescale_bench: resize %d brought no OnResize in 2 s\n", i + 1);
            Application->Finalize();
            return 1;
        }
    }
    Application->Finalize();

    std::printf("rescale handler: median %.1f us, p95 %.1f us, max %.1f us over %zu calls\n",
                bench::Median(handlerUs), bench::Quantile(handlerUs, 0.95),
                bench::Quantile(handlerUs, 1), handlerUs.size());
    if (!Json.empty()) {
        bench::TFigures figures;
        figures.Set("rescale_us.median", bench::Median(handlerUs));
        figures.Write(Json);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        int resizes = 300;
        std::string json;
        bool understood = argc % 2 == 1; // options come in pairs
        for (int i = 1; understood && i + 1 < argc; i += 2) {
            const std::string arg = argv[i];
            if (arg == "--resizes") {
                resizes = std::stoi(argv[i + 1]);
            } else if (arg == "--json") {
                json = argv[i + 1];
            } else {
                understood = false;
            }
        }
        if (!understood || resizes < 1) {
            std::fprintf(stderr, "usage: rescale_bench [--resizes N] [--json FILE]\n");
            return 2;
        }
        return Measure(resizes, json);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rescale_bench: %s\n", error.what());
        return 1;
    }
}
