/*
 * Checks NoPlatformLine, which builds the single line reported when no Qt platform can start, from
 * the QT_QPA_PLATFORM value asked for and the platforms that exist. Each row gives both inputs and
 * the exact line expected.
 */
#include "PlatformLine.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The tail of every line where QT_QPA_PLATFORM was set; the unset row has wording of its own.
const std::string Advice = ": set it to one of them that reaches a running display server (xcb "
                           "through DISPLAY, wayland through WAYLAND_DISPLAY), or unset it to let "
                           "Qt choose";

struct TLineCase {
    const char* name;
    std::string requested;
    std::vector<std::string> available;
    std::string line;
};

const TLineCase LineCases[] = {
    {"Unset_SaysWhatToSet",
     "",
     {"xcb"},
     "no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY leads to a running display "
     "server that accepts the connection; set one of them to one that does"},
    {"AList_NamedWithThePlatformsThereAre",
     "wayland;xcb",
     {"offscreen", "wayland", "xcb"},
     "QT_QPA_PLATFORM is \"wayland;xcb\", and no platform it names could start; the platforms "
     "available are offscreen, wayland, xcb" +
         Advice},
    {"NonePresent_SaysNone",
     "xcb",
     {},
     "QT_QPA_PLATFORM is \"xcb\", and no platform it names could start; the platforms available "
     "are none" +
         Advice},
    // The value comes from whoever set the environment: a quote must not end the quoted value,
    // and a control character must not reach the terminal.
    {"QuotesAndControlCharacters_Escaped",
     "x\" \\ \x1b[2J\n\xc2\x9b",
     {"xcb"},
     "QT_QPA_PLATFORM is \"x\\\" \\\\ \\x1b[2J\\n\\xc2\\x9b\", and no platform it names could "
     "start; the platforms available are xcb" +
         Advice},
};

// A failing row is named, not dumped as bytes.
void PrintTo(const TLineCase& Row, std::ostream* Out) {
    *Out << Row.name;
}

class PlatformLine : public testing::TestWithParam<TLineCase> {};

TEST_P(PlatformLine, OneLineThatSaysWhatToSet) {
    const TLineCase& row = GetParam();
    // Compared whole, so any change of wording must be made in the rows too.
    EXPECT_EQ(NoPlatformLine(row.requested, row.available), row.line);
}

INSTANTIATE_TEST_SUITE_P(Values, PlatformLine, testing::ValuesIn(LineCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

} // namespace
