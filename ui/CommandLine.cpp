#include "CommandLine.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view Usage = R"(Usage: quoltera [--help | --version]
A little figure drawn with text characters dances in a window; the field under
it sets the pause between frames. A click on the figure, the Pause key or
Ctrl+P pauses the dance and resumes it. The program needs a graphical session
(X11 or Wayland) and takes no option that changes what it does.

  -h, --help     show this help and exit
      --version  show the name and the version and exit

The manual page, quoltera(1), tells more.
)";

// An argument as the warning shows it: in double quotes, with control characters, quotes and
// backslashes escaped, so that whatever was passed stays on the one line and cannot move the
// terminal's cursor or change its colours.
std::string Quoted(std::string_view Argument) {
    std::string quoted = "\"";
    for (const char c : Argument) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

// Writes an answer; a standard output that takes nothing (closed, or a full disk) is a failure.
int Answer(std::ostream& Out, std::ostream& Err, std::string_view Text) {
    Out << Text;
    Out.flush();
    if (!Out) {
        Err << "quoltera: could not write to standard output\n";
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const argv[], std::ostream& Out,
                                     std::ostream& Err) {
    std::vector<std::string_view> ignored;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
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
    }
    if (!ignored.empty()) {
        std::string line = ignored.size() == 1 ? "quoltera: ignoring the argument"
                                               : "quoltera: ignoring the arguments";
        for (const std::string_view argument : ignored) {
            line += ' ' + Quoted(argument);
        }
        Err << line << " (the only options are --help and --version)\n";
        Err.flush();
    }
    return std::nullopt;
}
