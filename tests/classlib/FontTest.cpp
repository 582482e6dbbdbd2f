/*
 * Tests how fonts and colours convert and reach the screen. Point sizes and cell heights convert
 * both ways at 96 pixels per inch, and a font reports only real changes. A label's widget draws
 * the font set on it, or its form's font while it follows its parent. Contrast ratios, channel
 * blending and system colours read from the application palette are checked last. The on-screen
 * cases build a form holding one label and read the label's widget through WidgetOf, so they check
 * what Qt itself will draw.
 */
#include "ControlImpl.h"
#include "Form.h"
#include "Label.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPalette>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A point size and the height it gives, negative as a cell height: 36 points at 96 pixels per inch
// is 36 * 96 / 72 = 48 pixels, so -48; 500 points gives 666.67, rounded to 667.
struct SizeHeight {
    int size;
    int height;
};

class FontConversion : public testing::TestWithParam<SizeHeight> {};

// Each pair must round-trip through both free functions and through TFont's own setter and
// getters.
TEST_P(FontConversion, SizeAndHeightConvertAtNinetySixPixelsPerInch) {
    const auto [size, height] = GetParam();
    EXPECT_EQ(FontHeightFromSize(size, 96), height);
    EXPECT_EQ(FontSizeFromHeight(height, 96), size);

    TFont font;
    font.SetSize(size);
    EXPECT_EQ(font.Height(), height);
    EXPECT_EQ(font.Size(), size);
}

INSTANTIATE_TEST_SUITE_P(Pairs, FontConversion,
                         testing::Values(SizeHeight{36, -48}, SizeHeight{8, -11},
                                         SizeHeight{16, -21}, SizeHeight{72, -96},
                                         SizeHeight{18, -24}, SizeHeight{500, -667}));

// The -14 row tells the rules apart: rounding halves to even would give 10, not 11.
TEST(FontConversion, HalvesRoundAwayFromZero) {
    EXPECT_EQ(FontSizeFromHeight(-10, 96), 8);  // 7.5 points
    EXPECT_EQ(FontHeightFromSize(-9, 96), 12);  // a negative size is a cell height
    EXPECT_EQ(FontSizeFromHeight(-14, 96), 11); // 10.5 points
}

// Setting a value equal to the current one raises nothing; Assign raises one change, though name,
// size and colour all differ here.
TEST(Font, ChangesAreReportedOnceAndOnlyWhenSomethingDiffers) {
    TFont font;
    int changes = 0;
    font.OnChange = [&](TObject*) { ++changes; };
    font.SetHeight(font.Height());
    font.SetName(font.Name());
    EXPECT_EQ(changes, 0);
    font.SetSize(20);
    font.SetColor(RGBColor(1, 2, 3));
    EXPECT_EQ(changes, 2);

    TFont other;
    other.SetName("Fixedsys");
    font.Assign(other);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(font == other);
}

class FontOnScreen : public testing::Test {
protected:
    // Members start in declaration order: the form exists before the label is made for it, and it
    // frees the label when the pointer goes.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr, "TForm", "");
    TLabel* label = TComponent::Create<TLabel>(*form);
    // Read after the label exists; it stays valid as long as the form holds the label.
    QWidget& widget = *WidgetOf(*label);
};

// 48 pixels is the 36-point conversion above; equal advances show the family Fixedsys falls back
// to is fixed-pitch.
TEST_F(FontOnScreen, FixedsysAtThirtySixPoints_IsFortyEightPixelsWithEvenAdvances) {
    label->Font().SetName("Fixedsys");
    label->Font().SetSize(36);

    EXPECT_EQ(QFontInfo(widget.font()).pixelSize(), 48);
    const QFontMetricsF metrics(widget.font());
    const qreal width = metrics.horizontalAdvance(QLatin1Char('o'));
    EXPECT_GT(width, 0);
    for (const char c : std::string_view(" o<>^v|/\\Xx)L")) {
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(c)), width)
            << "'" << c << "' in " << QFontInfo(widget.font()).family().toStdString();
    }
}

TEST_F(FontOnScreen, MissingFamily_FallsBackToAnInstalledOne) {
    label->Font().SetName("MS Sans Serif");
    const QString family = QFontInfo(widget.font()).family();
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
}

// Traced: the label follows the form to 21 pixels; its own height of -30 ends ParentFont, so the
// form's -11 is ignored until SetParentFont(true) takes it up again.
TEST_F(FontOnScreen, ControlFollowsItsFormsFontUntilItGetsOneOfItsOwn) {
    form->Font().SetHeight(-21);
    EXPECT_TRUE(label->ParentFont());
    EXPECT_EQ(label->Font().Height(), -21);
    EXPECT_EQ(widget.font().pixelSize(), 21);

    label->Font().SetHeight(-30);
    EXPECT_FALSE(label->ParentFont());
    EXPECT_EQ(widget.font().pixelSize(), 30);

    form->Font().SetHeight(-11);
    EXPECT_EQ(label->Font().Height(), -30);

    label->SetParentFont(true);
    EXPECT_EQ(label->Font().Height(), -11);
    EXPECT_EQ(widget.font().pixelSize(), 11);
}

// ---- colours -----------------------------------------------------------------------------

struct ContrastCase {
    const char* name;
    TColor a, b;
    double ratio;
};

class Contrast : public testing::TestWithParam<ContrastCase> {};

// Swapping the colours must give the same ratio, never one below 1.
TEST_P(Contrast, RatioAsTheAccessibilityGuidelinesGiveIt) {
    const ContrastCase& row = GetParam();
    EXPECT_NEAR(ContrastRatio(row.a, row.b), row.ratio, 0.01);
    EXPECT_NEAR(ContrastRatio(row.b, row.a), row.ratio, 0.01) << "either way round";
}

INSTANTIATE_TEST_SUITE_P(
    Colours, Contrast,
    testing::Values(ContrastCase{"BlackOnWhite", clBlack, clWhite, 21.0},
                    ContrastCase{"Alike", RGBColor(0x35, 0x35, 0x35), RGBColor(0x35, 0x35, 0x35),
                                 1.0},
                    // The darkest grey that reads as text on white, and the faintest for large
                    // text, by the guidelines' own examples.
                    ContrastCase{"TextGreyOnWhite", RGBColor(0x76, 0x76, 0x76), clWhite, 4.54},
                    ContrastCase{"LargeTextGreyOnWhite", RGBColor(0x94, 0x94, 0x94), clWhite, 3.03},
                    // Green weighs most in luminance, blue least.
                    ContrastCase{"GreenOnBlack", RGBColor(0, 0xFF, 0), clBlack, 15.3},
                    ContrastCase{"BlueOnBlack", RGBColor(0, 0, 0xFF), clBlack, 2.44}),
    [](const testing::TestParamInfo<ContrastCase>& Info) { return Info.param.name; });

// At 0.25, red is 0x10 + 0.25 * 0xE0 = 0x48 and blue is 0xF0 - 0x38 = 0xB8, while green stays 0x80
// throughout.
TEST(Colours, Blend_RunsFromOneColourToTheOtherChannelByChannel) {
    const TColor from = RGBColor(0x10, 0x80, 0xF0);
    const TColor to = RGBColor(0xF0, 0x80, 0x10);
    EXPECT_EQ(BlendColors(from, to, 0), from);
    EXPECT_EQ(BlendColors(from, to, 1), to);
    EXPECT_EQ(BlendColors(from, to, 0.5), RGBColor(0x80, 0x80, 0x80));
    EXPECT_EQ(BlendColors(from, to, 0.25), RGBColor(0x48, 0x80, 0xB8));
    EXPECT_EQ(BlendColors(from, to, -1), from) << "held within the two";
    EXPECT_EQ(BlendColors(from, to, 2), to) << "held within the two";
}

// Between the quarters a channel lands between two whole numbers: the nearer one, a half away
// from From, going up and going down alike.
TEST(Colours, Blend_RoundsEachChannelToTheNearest) {
    struct TBlend {
        TColor from, to;
        double amount;
        TColor blended;
    };
    const TBlend rows[] = {
        // 85 exactly, 66.67 up and 66.67 down
        {RGBColor(0, 0, 100), RGBColor(255, 200, 0), 1.0 / 3, RGBColor(85, 67, 67)},
        // 127.5, 100 and 50 exactly
        {RGBColor(0, 0, 100), RGBColor(255, 200, 0), 0.5, RGBColor(128, 100, 50)},
        // 5.9 and 249.1
        {RGBColor(0, 255, 0), RGBColor(10, 245, 0), 0.59, RGBColor(6, 249, 0)},
    };
    for (const TBlend& row : rows) {
        SCOPED_TRACE(testing::Message() << "at " << row.amount);
        const TColor blended = BlendColors(row.from, row.to, row.amount);
        EXPECT_EQ(RedOf(blended), RedOf(row.blended));
        EXPECT_EQ(GreenOf(blended), GreenOf(row.blended));
        EXPECT_EQ(BlueOf(blended), BlueOf(row.blended));
    }
}

// The palette is put back before the last check, which shows a system colour is read from the
// palette at each call rather than kept from an earlier one.
TEST(Colours, SystemColours_AsThePaletteHasThemNow) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE1, 0xE2));
    dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3B));
    dark.setColor(QPalette::Base, QColor(0x1B, 0x1E, 0x20));
    QApplication::setPalette(dark);
    EXPECT_EQ(ColorToRGB(clWindowText), RGBColor(0xE0, 0xE1, 0xE2));
    EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(0x31, 0x36, 0x3B));
    EXPECT_EQ(ColorToRGB(clWindow), RGBColor(0x1B, 0x1E, 0x20));
    EXPECT_EQ(ColorToRGB(RGBColor(1, 2, 3)), RGBColor(1, 2, 3)) << "an RGB colour as it is";
    QApplication::setPalette(before);
    const QColor text = before.color(QPalette::WindowText);
    EXPECT_EQ(ColorToRGB(clWindowText), RGBColor(text.red(), text.green(), text.blue()));
}

} // namespace
