#pragma once

// Text that came from outside (a command-line argument, an environment variable) as a line on a
// terminal may show it: in double quotes, with control characters, quotes and backslashes
// escaped, so that whatever it holds stays on the one line and cannot move the terminal's cursor
// or change its colours. Bytes that are not UTF-8 are escaped as control characters are; the
// rest of the text shows as it is.

#include <string>
#include <string_view>

std::string QuotedForTerminal(std::string_view Text);
