#pragma once

#include <string>
#include <string_view>
#include <vector>

// Why no platform started, in the one line the program ends with. Requested is QT_QPA_PLATFORM's
// value (empty when it is unset or empty): a platform asked for by name (a list of names, even)
// is what failed, whatever display the environment names, and the names that would do, the
// platforms Available here, are few. The value came from outside, so it is shown as a terminal
// may show it.
std::string NoPlatformLine(std::string_view Requested, const std::vector<std::string>& Available);
