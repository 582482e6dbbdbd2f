// Feeds arbitrary text to the layout reader, as the program's own window class reads it: every
// input must either build the form or raise ELayoutError naming the resource and a line of the
// input. Anything else (another exception, a crash, a hang, a leak, undefined behaviour) is a
// finding.

#include "Application.h"
#include "ComponentClasses.h"
#include "Layout.h"
#include "quoltera.h"

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const std::string Resource = "fuzz.layout";

// What the reader counts as lines: each '\n' ends one, and a last one without it counts too.
int LineCount(const std::string& Text) {
    const auto breaks = std::count(Text.begin(), Text.end(), '\n');
    return static_cast<int>(breaks) + (Text.empty() || Text.back() == '\n' ? 0 : 1);
}

[[noreturn]] void Finding(const std::string& What) {
    std::fprintf(stderr, "layout fuzzer: %s\n", What.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The fuzzer ends with exit(), after the platform's own statics have begun to go; so the
    // platform is made here, stays reachable, and is never taken down.
    static QApplication* const platform = new QApplication(*argc, *argv);
    Application->Initialize();
    RegisterComponentClasses(Application->Classes());
    return platform ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    {
        auto form = std::make_unique<TForm1>(nullptr);
        try {
            ReadLayout(*form, Application->Classes(), Resource, text);
        } catch (const ELayoutError& error) {
            const int lines = LineCount(text);
            if (error.Resource() != Resource || error.Line() < (lines > 0 ? 1 : 0) ||
                error.Line() > lines) {
                Finding("error outside the input's " + std::to_string(lines) +
                        " lines: " + error.what());
            }
            // "resource:line: ...", or "resource: ..." for the resource as a whole.
            const std::string where =
                Resource + (error.Line() > 0 ? ":" + std::to_string(error.Line()) : "") + ": ";
            if (std::string(error.what()).rfind(where, 0) != 0) {
                Finding(std::string("error that does not say where: ") + error.what());
            }
        }
    }
    // Hand-offs that a timer of the form had queued are stale now and run as nothing; delivered
    // here so that they do not pile up between inputs.
    QApplication::sendPostedEvents();
    return 0;
}
