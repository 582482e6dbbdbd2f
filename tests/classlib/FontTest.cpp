#include "ControlImpl.h"
#include "Form.h"
#include "Label.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct SizeHeight {
    int size;
    int height;
};

class FontConversion : public testing::TestWithParam<SizeHeight> {};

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

TEST(FontConversion, HalvesRoundAwayFromZero) {
    EXPECT_EQ(FontSizeFromHeight(-10, 96), 8);  // 7.5 points
    EXPECT_EQ(FontHeightFromSize(-9, 96), 12);  // a negative size is a cell height
    EXPECT_EQ(FontSizeFromHeight(-14, 96), 11); // 10.5 points
}

TEST(Font, ChangesAreReportedOnceAndOnlyWhenSomethingDiffers) {
    TFont font;
    int changes = 0;
    font.OnChange = [&](TObject*) { ++changes; };
    font.SetHeight(font.Height());
    font.SetName(font.Name());
    EXPECT_EQ(changes, 0);
    font.SetSize(20);
    font.SetStyle(fsBold);
    EXPECT_EQ(changes, 2);

    TFont other;
    other.SetName("Fixedsys");
    font.Assign(other);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(font == other);
}

class FontOnScreen : public testing::Test {
protected:
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr, "TForm", "");
    TLabel* label = TComponent::Create<TLabel>(*form);
    QWidget& widget = *WidgetOf(*label);
};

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

} // namespace
