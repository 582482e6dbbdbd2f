/*
 * Builds the dance's three row tables at compile time and the text of one frame from them. Row
 * checks each literal's length when it is compiled. FrameTable's operator[] checks the frame
 * number before it maps 1 to 16 onto indices 0 to 15. FrameText joins one frame's head, body and
 * legs, while AdvanceFrame steps the shared CurrentFrame.
 */
#include "Dance.h"

#include <stdexcept>

namespace {

// Rows are written as they look; a backslash in them is the character itself.
template <std::size_t N>
consteval FrameRow Row(const char (&text)[N]) {
    // N counts the terminating null, so three visible characters give N == 4.
    static_assert(N == 4, "a frame row is exactly three characters");
    return FrameRow{3, {text[0], text[1], text[2]}};
}

void CheckFrameNumber(std::int32_t n) {
    if (n < 1 || n > FrameCount) {
        throw std::out_of_range("frame number " + std::to_string(n) + " is not 1 to " +
                                std::to_string(FrameCount));
    }
}

} // namespace

const FrameRow& FrameTable::operator[](std::int32_t n) const {
    CheckFrameNumber(n);
    // Frame 1 is index 0 and frame 16 is index 15.
    return rows_[static_cast<std::size_t>(n - 1)];
}

// Frames 1 to 16, eight to a line.
// clang-format off
constexpr FrameTable HeadRows{{
    Row(" o "), Row(" o "), Row(" o "), Row(" o "), Row(" o "), Row(" o "), Row("<o "), Row("<o>"),
    Row(" o>"), Row(" o "), Row(" o "), Row(" o "), Row(" o "), Row(" o "), Row(" o "), Row(" o "),
}};

constexpr FrameTable BodyRows{{
    Row("^|\\"), Row("^|^"), Row("v|^"), Row("v|v"), Row("|/v"), Row("|X|"), Row(" \\|"), Row(" | "),
    Row(" \\ "), Row(" x "), Row("</ "), Row("<|>"), Row("</>"), Row("<\\>"), Row("<)>"), Row(" |\\"),
}};

constexpr FrameTable LegRows{{
    Row(" /\\"), Row(" >\\"), Row("/< "), Row(" >\\"), Row("/< "), Row(" >\\"), Row("/< "), Row(" >\\"),
    Row("/< "), Row(" >\\"), Row("/< "), Row(" >\\"), Row("/< "), Row(" >\\"), Row(" >>"), Row(" L "),
}};
// clang-format on

std::int32_t CurrentFrame = 0;

std::string FrameText(std::int32_t n) {
    constexpr char CarriageReturn = '\r';
    std::string text;
    // Three rows of three characters plus two carriage returns make 11.
    text.reserve(11);
    // A bad n throws here, before any text is built or returned.
    text.append(HeadRows[n].View());
    text.push_back(CarriageReturn);
    text.append(BodyRows[n].View());
    text.push_back(CarriageReturn);
    text.append(LegRows[n].View());
    return text;
}

void AdvanceFrame() {
    // From 0 or from 16 this gives 1; from 5 it gives 6.
    CurrentFrame = (CurrentFrame % FrameCount) + 1;
}
