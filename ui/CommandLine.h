#pragma once

// The program's command line. It takes no option that changes what it does: --help (or -h) and
// --version answer on standard output and end the program before the platform starts, so they
// need no display; any other argument is ignored with one line on standard error, and the window
// opens as usual. "-session ID", with which a desktop that restores its session starts programs,
// is ignored without a word. "--" ends the options, silently: every word after it is an argument,
// ignored with the others, even one that looks like an option.

#include <optional>
#include <ostream>

// Answers the command line. Returns the exit code when the program is to end now (0, or 1 when
// the answer could not be written), nothing when the window is to open.
std::optional<int> AnswerCommandLine(int argc, const char* const argv[], std::ostream& Out,
                                     std::ostream& Err);
