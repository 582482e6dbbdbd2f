#include "CommandLine.h"

#include "TerminalText.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Usage = R"(Usage: quoltera [--help | --version]
A little figure drawn with text characters dances in a window; the field under
it sets the pause between frames. A click on the figure, the Pause key or
Ctrl+P pauses the dance and resumes it (paused, the figure is drawn faded);
Ctrl+Q or Ctrl+W closes the window. The program needs a graphical session
(X11 or Wayland) and takes no option that changes what it does: any other
argument, and every one after "--", is ignored.

  -h, --help     show this help and exit
      --version  show the name and the version and exit

The manual page, quoltera(1), tells more.
)";

// Writes an answer; a standard output that takes nothing (closed, or a full disk) is a failure,
// told with the system's reason when there is one. Flushed here, so that the failure shows
// before the exit code is chosen, not as the process ends.
int Answer(std::ostream& Out, std::ostream& Err, std::string_view Text) {
    errno = 0;
    Out << Text;
    Out.flush();
    if (!Out) {
        const int error = errno;
        Err << "quoltera: could not write to standard output"
            << (error ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const argv[], std::ostream& Out,
                                     std::ostream& Err) {
    std::vector<std::string_view> ignored;
    bool options = true;       // until "--", after which every word is an argument
    bool notOptions = false;   // a word was ignored where an option could have stood
    bool afterOptions = false; // a word was ignored after "--"
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options) {
            ignored.push_back(argument);
            afterOptions = true;
            continue;
        }
        if (argument == "--") {
            options = false;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            return Answer(Out, Err, Usage);
        }
        if (argument == "--version") {
            return Answer(Out, Err, "quoltera " QUOLTERA_VERSION "\n");
        }
        if (argument == "-session" && i + 1 < argc) {
            ++i;
            continue;
        }
        ignored.push_back(argument);
        notOptions = true;
    }
    if (!ignored.empty()) {
        std::string line = ignored.size() == 1 ? "quoltera: ignoring the argument"
                                               : "quoltera: ignoring the arguments";
        for (const std::string_view argument : ignored) {
            line += ' ' + QuotedForTerminal(argument);
        }
        // The options are worth naming only to someone who may have meant one; a word after
        // "--" was never taken as an option, whatever it looks like, so it is told why it is
        // no option rather than which ones there are.
        if (notOptions && afterOptions) {
            line += " (the only options are --help and --version, and after \"--\" no word is "
                    "an option)";
        } else if (notOptions) {
            line += " (the only options are --help and --version)";
        } else {
            line += " (after \"--\" no word is an option)";
        }
        Err << line << "\n";
        Err.flush();
    }
    return std::nullopt;
}
