#include "ResizeMath.h"

#include "Exception.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace {

// The main window's controls as its layout places them, recorded on a 164 x 299 form with fonts
// scaled between 8 and 500 points.
constexpr TOuterSize Window{164, 299};

TControlRecord Label1() {
    TControlRecord r{24, 8, 32, 60, true, false, true, 36};
    r.ResizeFonts = true;
    r.MaxFontSize = 500;
    return r;
}

TControlRecord Label2() {
    TControlRecord r{16, 208, 52, 13, true, false, true, 8};
    r.ResizeFonts = true;
    r.MaxFontSize = 500;
    return r;
}

TControlRecord SpinEdit1() {
    TControlRecord r{16, 224, 73, 22, false, false, true, 8};
    r.ResizeFonts = true;
    r.MaxFontSize = 500;
    return r;
}

TControlRecord With(TControlRecord r, int minFont, int maxFont) {
    r.MinFontSize = minFont;
    r.MaxFontSize = maxFont;
    return r;
}

// Records whose every value lands on a half when scaled from 100 x 100 to 50 x 50 (or, for
// FromHalfHeight, to 50 x 150), with fonts free to go down to 1 point.
TControlRecord Halves(int left, int top, int width, int height, int font) {
    TControlRecord r{left, top, width, height, false, false, true, font};
    r.ResizeFonts = true;
    r.MinFontSize = 1;
    return r;
}

struct Expected {
    int left, top;
    std::optional<int> width;
    int height;
    std::optional<int> font;
};

struct Case {
    std::string name;
    TControlRecord record;
    TOuterSize recorded, now;
    std::optional<Expected> expected; // empty: the control is left alone
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ScaleControlCase : public testing::TestWithParam<Case> {};

TEST_P(ScaleControlCase, GivesTheExpectedBoundsAndFont) {
    const Case& c = GetParam();
    const std::optional<TScaledControl> got = ScaleControl(c.record, c.recorded, c.now);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) {
        return;
    }
    EXPECT_EQ(got->Left, c.expected->left);
    EXPECT_EQ(got->Top, c.expected->top);
    EXPECT_EQ(got->Width, c.expected->width);
    EXPECT_EQ(got->Height, c.expected->height);
    EXPECT_EQ(got->FontSize, c.expected->font);
}

TControlRecord Plain(TControlRecord r) {
    r.ResizeFonts = false;
    return r;
}

TControlRecord Fill(TControlRecord r) {
    r.FillsParent = true;
    return r;
}

TControlRecord NoFont(TControlRecord r) {
    r.HasFont = false;
    return r;
}

const Case Cases[] = {
    // Double height: fonts double, labels keep their width.
    {"DoubleHeight_Label1FontTo72", Label1(), Window, {164, 598}, Expected{24, 16, {}, 120, 72}},
    {"DoubleHeight_Label2FontTo16", Label2(), Window, {164, 598}, Expected{16, 416, {}, 26, 16}},
    {"DoubleHeight_SpinEditFontTo16",
     SpinEdit1(),
     Window,
     {164, 598},
     Expected{16, 448, 73, 44, 16}},
    // Height 150: 36 x 150 / 299 is 18.06; 8 x 150 / 299 is 4.01, held at the minimum.
    {"Height150_Label1FontTo18", Label1(), Window, {164, 150}, Expected{24, 4, {}, 30, 18}},
    {"Height150_Label2FontHeldAtMinimum8",
     Label2(),
     Window,
     {164, 150},
     Expected{16, 104, {}, 7, 8}},
    {"Height150_SpinEditFontHeldAtMinimum8",
     SpinEdit1(),
     Window,
     {164, 150},
     Expected{16, 112, 73, 11, 8}},
    {"DoubleHeight_FontHeldAtMaximum48",
     With(Label1(), 8, 48),
     Window,
     {164, 598},
     Expected{24, 16, {}, 120, 48}},
    {"CrossedLimits_MinimumWins",
     With(Label1(), 20, 10),
     Window,
     {164, 598},
     Expected{24, 16, {}, 120, 20}},
    // Only the width changes: nothing vertical moves and fonts stay.
    {"WidthOnly_SpinEdit", SpinEdit1(), Window, {328, 299}, Expected{32, 224, 146, 22, 8}},
    {"WidthOnly_LabelWidthKept", Label1(), Window, {328, 299}, Expected{48, 8, {}, 60, 36}},
    // Only the height changes: nothing horizontal moves.
    {"HeightOnly_SpinEdit", SpinEdit1(), Window, {164, 897}, Expected{16, 672, 73, 66, 24}},
    {"Smaller_LabelWidthKept", Label1(), Window, {82, 299}, Expected{12, 8, {}, 60, 36}},
    // 2.5 and 4.5 go down to the even neighbour, 3.5 and 5.5 up, on both sides of zero.
    {"HalvesRoundDownToEven", Halves(5, 5, 5, 9, 9), {100, 100}, {50, 50}, Expected{2, 2, 2, 4, 4}},
    {"HalvesRoundUpToEven", Halves(7, 7, 7, 11, 11), {100, 100}, {50, 50}, Expected{4, 4, 4, 6, 6}},
    {"NegativeHalvesRoundToEven",
     Halves(-5, -7, 9, 9, 9),
     {100, 100},
     {50, 50},
     Expected{-2, -4, 4, 4, 4}},
    {"HalvesOfOneAndAHalfRoundToEven",
     Halves(3, 3, 5, 5, 5),
     {100, 100},
     {50, 150},
     Expected{2, 4, 2, 8, 8}},
    // The recorded size gives the record back as it was, even a font outside the limits.
    {"RecordedSize_SpinEditRestored", SpinEdit1(), Window, Window, Expected{16, 224, 73, 22, 8}},
    {"RecordedSize_LabelWidthKept", Label1(), Window, Window, Expected{24, 8, {}, 60, 36}},
    {"RecordedSize_FontOutsideLimitsRestored", With(Label1(), 8, 30), Window, Window,
     Expected{24, 8, {}, 60, 36}},
    // Fonts only where they are scaled; a control that fills its parent is not touched.
    {"FontsNotResized_FontLeftAlone",
     Plain(SpinEdit1()),
     Window,
     {164, 598},
     Expected{16, 448, 73, 44, {}}},
    {"NoFont_FontLeftAlone",
     NoFont(SpinEdit1()),
     Window,
     {164, 598},
     Expected{16, 448, 73, 44, {}}},
    {"FillsParent_LeftAlone", Fill(SpinEdit1()), Window, {164, 598}, std::nullopt},
    {"FillsParentAtRecordedSize_LeftAlone", Fill(SpinEdit1()), Window, Window, std::nullopt},
    // No recorded extent, no ratio: that axis keeps the record, the font its limits.
    {"RecordedWidthZero_HorizontalKept",
     SpinEdit1(),
     {0, 299},
     {328, 598},
     Expected{16, 448, 73, 44, 16}},
    {"RecordedHeightZero_VerticalAndFontKept",
     With(Label1(), 8, 30),
     {164, 0},
     {328, 598},
     Expected{48, 8, {}, 60, 30}},
    {"RecordedSizeNegative_NothingScaled",
     SpinEdit1(),
     {-164, -299},
     {328, 598},
     Expected{16, 224, 73, 22, 8}},
};

INSTANTIATE_TEST_SUITE_P(Resize, ScaleControlCase, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct Rounding {
    std::string name;
    int value, numerator, denominator, expected;
};

void PrintTo(const Rounding& r, std::ostream* os) {
    *os << r.name;
}

class ScaleRoundedCase : public testing::TestWithParam<Rounding> {};

TEST_P(ScaleRoundedCase, RoundsToNearestHalvesToEven) {
    const Rounding& r = GetParam();
    EXPECT_EQ(ScaleRounded(r.value, r.numerator, r.denominator), r.expected);
}

const Rounding Roundings[] = {
    {"Exact", 36, 598, 299, 72},
    {"JustAbove", 36, 150, 299, 18},
    {"JustBelowHalf", 1, 499, 1000, 0},
    {"JustAboveHalf", 1, 501, 1000, 1},
    {"HalfDownToEven", 5, 1, 2, 2},
    {"HalfUpToEven", 7, 1, 2, 4},
    {"NegativeHalfUpToEven", -5, 1, 2, -2},
    {"NegativeHalfDownToEven", -7, 1, 2, -4},
    {"NegativeOneAndAHalf", -3, 1, 2, -2},
    {"NegativeJustPastHalf", -1, 501, 1000, -1},
    {"NegativeDenominator", 5, 1, -2, -2},
    {"BothNegative", -7, 1, -2, 4},
    {"Zero", 0, 598, 299, 0},
    {"SaturatesHigh", INT_MAX, INT_MAX, 1, INT_MAX},
    {"SaturatesLow", INT_MIN, INT_MAX, 1, INT_MIN},
    {"SaturatesLowFromNegatedDenominator", INT_MIN, INT_MIN, -1, INT_MIN},
    {"LargeButExact", INT_MAX, INT_MAX, INT_MAX, INT_MAX},
};

INSTANTIATE_TEST_SUITE_P(Resize, ScaleRoundedCase, testing::ValuesIn(Roundings),
                         [](const testing::TestParamInfo<Rounding>& info) {
                             return info.param.name;
                         });

TEST(ScaleRounded, ZeroDenominator_Throws) {
    EXPECT_THROW(ScaleRounded(5, 1, 0), Exception);
}

} // namespace
