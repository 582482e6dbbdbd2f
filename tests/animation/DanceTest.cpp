/*
 * Checks the dance's frame tables against the same sixteen frames written out as character codes.
 * Each frame's head, body and leg rows must hold exactly three characters equal to the codes, and
 * FrameText must join them with carriage returns into eleven characters. AdvanceFrame must step
 * the shared CurrentFrame through every frame and wrap back to 1. Frame numbers outside 1 to 16
 * must throw out_of_range from both FrameText and row indexing.
 */
#include "Dance.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using Codes = std::vector<unsigned char>;

// The dance written as character codes, so that the expectation does not share a single
// literal with the tables it checks.
struct FrameCodes {
    std::int32_t frame;
    Codes head, body, legs;
};

// Entries are keyed by frame number from 1, not by position from 0; each one becomes an instance
// of both parameterised tests below.
const FrameCodes Expected[] = {
    {1, {0x20, 0x6F, 0x20}, {0x5E, 0x7C, 0x5C}, {0x20, 0x2F, 0x5C}},
    {2, {0x20, 0x6F, 0x20}, {0x5E, 0x7C, 0x5E}, {0x20, 0x3E, 0x5C}},
    {3, {0x20, 0x6F, 0x20}, {0x76, 0x7C, 0x5E}, {0x2F, 0x3C, 0x20}},
    {4, {0x20, 0x6F, 0x20}, {0x76, 0x7C, 0x76}, {0x20, 0x3E, 0x5C}},
    {5, {0x20, 0x6F, 0x20}, {0x7C, 0x2F, 0x76}, {0x2F, 0x3C, 0x20}},
    {6, {0x20, 0x6F, 0x20}, {0x7C, 0x58, 0x7C}, {0x20, 0x3E, 0x5C}},
    {7, {0x3C, 0x6F, 0x20}, {0x20, 0x5C, 0x7C}, {0x2F, 0x3C, 0x20}},
    {8, {0x3C, 0x6F, 0x3E}, {0x20, 0x7C, 0x20}, {0x20, 0x3E, 0x5C}},
    {9, {0x20, 0x6F, 0x3E}, {0x20, 0x5C, 0x20}, {0x2F, 0x3C, 0x20}},
    {10, {0x20, 0x6F, 0x20}, {0x20, 0x78, 0x20}, {0x20, 0x3E, 0x5C}},
    {11, {0x20, 0x6F, 0x20}, {0x3C, 0x2F, 0x20}, {0x2F, 0x3C, 0x20}},
    {12, {0x20, 0x6F, 0x20}, {0x3C, 0x7C, 0x3E}, {0x20, 0x3E, 0x5C}},
    {13, {0x20, 0x6F, 0x20}, {0x3C, 0x2F, 0x3E}, {0x2F, 0x3C, 0x20}},
    {14, {0x20, 0x6F, 0x20}, {0x3C, 0x5C, 0x3E}, {0x20, 0x3E, 0x5C}},
    {15, {0x20, 0x6F, 0x20}, {0x3C, 0x29, 0x3E}, {0x20, 0x3E, 0x3E}},
    {16, {0x20, 0x6F, 0x20}, {0x20, 0x7C, 0x5C}, {0x20, 0x4C, 0x20}},
};

// The length check is non-fatal so the codes are still compared; only the first Length characters
// of Chars are taken, so anything stored past them is ignored.
Codes CodesOf(const FrameRow& row) {
    EXPECT_EQ(row.Length, 3);
    return Codes(row.Chars.begin(), row.Chars.begin() + row.Length);
}

Codes CodesOf(std::string_view text) {
    return Codes(text.begin(), text.end());
}

class DanceFrame : public testing::TestWithParam<FrameCodes> {};

TEST_P(DanceFrame, RowsMatchTheirCharacterCodes) {
    const FrameCodes& want = GetParam();
    EXPECT_EQ(CodesOf(HeadRows[want.frame]), want.head);
    EXPECT_EQ(CodesOf(BodyRows[want.frame]), want.body);
    EXPECT_EQ(CodesOf(LegRows[want.frame]), want.legs);
}

// For every frame: 3 head codes, a carriage return, 3 body codes, a carriage return and 3 leg
// codes give 11 characters, with the returns at indexes 3 and 7.
TEST_P(DanceFrame, TextIsHeadBodyLegsJoinedByCarriageReturns) {
    const FrameCodes& want = GetParam();
    Codes expected = want.head;
    expected.push_back(0x0D);
    expected.insert(expected.end(), want.body.begin(), want.body.end());
    expected.push_back(0x0D);
    expected.insert(expected.end(), want.legs.begin(), want.legs.end());

    const std::string text = FrameText(want.frame);
    ASSERT_EQ(text.size(), 11u);
    EXPECT_EQ(text[3], '\r');
    EXPECT_EQ(text[7], '\r');
    // Rows are separated by carriage returns alone, so no line feed may appear anywhere in the
    // text.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(CodesOf(text), expected);
}

// Names each instance after its frame number, such as Frame7, so a failure points straight at its
// row of Expected.
INSTANTIATE_TEST_SUITE_P(AllFrames, DanceFrame, testing::ValuesIn(Expected), [](const auto& info) {
    return "Frame" + std::to_string(info.param.frame);
});

TEST(Dance, AdvanceFrame_CyclesThroughAllFramesBackToOne) {
    // CurrentFrame is shared state, so it is set first and the result does not depend on which
    // test ran before.
    CurrentFrame = 1;
    for (std::int32_t expected = 2; expected <= FrameCount; ++expected) {
        AdvanceFrame();
        EXPECT_EQ(CurrentFrame, expected);
    }
    // After the loop the frame is FrameCount; one more step wraps to 1, and the next step must go
    // on normally to 2.
    AdvanceFrame();
    EXPECT_EQ(CurrentFrame, 1);
    AdvanceFrame();
    EXPECT_EQ(CurrentFrame, 2);
}

TEST(Dance, FrameText_OutsideOneToSixteen_ThrowsNamingTheNumber) {
    // Values just below and just above the range, a negative number and both extremes of the
    // 32-bit type.
    for (std::int32_t bad : {0, 17, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        try {
            (void)FrameText(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const std::out_of_range& error) {
            // The message must carry the number in decimal: for INT_MIN that is the text
            // -2147483648.
            EXPECT_NE(std::string(error.what()).find(std::to_string(bad)), std::string::npos)
                << error.what();
        }
        // Indexing the rows directly with the same number must throw too, so the tables are
        // bounds-checked themselves and not only through FrameText.
        EXPECT_THROW((void)HeadRows[bad], std::out_of_range);
    }
}

} // namespace
