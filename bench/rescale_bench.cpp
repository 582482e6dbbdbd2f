// The time the window's resize handler takes, on Google Benchmark: the program's own window,
// resized back and forth between its first size and one and a half times it, each resize one
// repetition timed by hand around the handler bound by its layout. Run it on a display (or on
// Qt's offscreen platform):
//
//   rescale_bench [--resizes N] [--benchmark_...]
//
// Google Benchmark's own flags go through, e.g. --benchmark_out=FILE for its JSON.

#include "Application.h"
#include "ComponentClasses.h"
#include "Statistics.h"
#include "quoltera.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct TResizer {
    int width = 0;
    int height = 0;
    int done = 0;
    std::vector<double> handlerSeconds; // of every OnResize call since the last resize
};

void Resize(benchmark::State& State, TResizer& Resizer) {
    for (auto _ : State) {
        Resizer.handlerSeconds.clear();
        if (Resizer.done++ % 2 == 0) {
            Form1->SetSize(Resizer.width * 3 / 2, Resizer.height * 3 / 2);
        } else {
            Form1->SetSize(Resizer.width, Resizer.height);
        }
        const TClock::time_point deadline = TClock::now() + std::chrono::seconds(2);
        while (Resizer.handlerSeconds.empty() && TClock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (Resizer.handlerSeconds.empty()) {
            State.SkipWithError("a resize brought no OnResize in 2 s");
            return;
        }
        State.SetIterationTime(Resizer.handlerSeconds.front());
    }
}

int Measure(int Resizes) {
    Application->Initialize();
    RegisterComponentClasses(Application->Classes());
    Application->CreateForm(Form1);
    Form1->Show();

    TResizer resizer;
    const TNotifyEvent handler = Form1->OnResize;
    Form1->OnResize = [&](TObject* Sender) {
        const TClock::time_point start = TClock::now();
        handler(Sender);
        resizer.handlerSeconds.push_back(
            std::chrono::duration<double>(TClock::now() - start).count());
    };

    // Lets the window manager frame the window first; that resize is not counted.
    const TClock::time_point until = TClock::now() + std::chrono::milliseconds(500);
    while (TClock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    resizer.width = Form1->Width();
    resizer.height = Form1->Height();

    bench::WithOrderStatistics(
        benchmark::RegisterBenchmark("rescale_handler",
                                     [&](benchmark::State& s) { Resize(s, resizer); })
            ->Iterations(1)
            ->Repetitions(Resizes)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->DisplayAggregatesOnly(true));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Application->Finalize();
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: rescale_bench [--resizes N] [--benchmark_...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        int resizes = 300;
        std::vector<char*> passed{argv[0]};
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg.rfind("--benchmark_", 0) == 0) {
                passed.push_back(argv[i]);
            } else if (arg == "--resizes" && i + 1 < argc) {
                resizes = bench::Count(argv[++i]);
            } else {
                return Usage();
            }
        }
        if (resizes < 1 ||
            !bench::InitializeBenchmark(static_cast<int>(passed.size()), passed.data(), {})) {
            return Usage();
        }
        return Measure(resizes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rescale_bench: %s\n", error.what());
        return 1;
    }
}
