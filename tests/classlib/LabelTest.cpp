/*
 * Checks TLabel, made on a TForm, against what Qt itself does with the same text: sizes against
 * QFontMetrics, pictures against a stock QLabel, names and relations against the accessibility
 * interfaces, tooltips against QToolTip and clicks against QTest mouse events. The LabelOnForm
 * fixture builds the form and its label in a 36-point Fixedsys font and reaches the QLabel behind
 * the label through WidgetOf. Each test sets properties on the TLabel and then reads that widget
 * to see what they did. LabelLook and LabelClick add parameters for enabled states and for mouse
 * sequences.
 */
#include "Label.h"

#include "Color.h"
#include "ControlImpl.h"
#include "Form.h"
#include "FormImpl.h"
#include "QtTestSupport.h"
#include "SpinEdit.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

class LabelOnForm : public testing::Test {
protected:
    // Every test starts from this font until it sets another, so the sizes and pictures the tests
    // compare are measured in it.
    LabelOnForm() {
        label->Font().SetName("Fixedsys");
        label->Font().SetSize(36);
    }

    // The cast relies on the widget behind a TLabel being a QLabel; tests read its text, font,
    // buddy, palette and style directly.
    QLabel& Widget() const { return static_cast<QLabel&>(*WidgetOf(*label)); }

    // Columns of the label's picture that hold anything drawn in the text colour.
    std::vector<bool> InkedColumns() {
        const QImage image = Widget().grab().toImage();
        // The bottom-right pixel is taken as the background; any pixel in a column that differs
        // from it, in any row, marks that whole column as inked.
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        std::vector<bool> inked(static_cast<std::size_t>(image.width()), false);
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) != background) {
                    inked[static_cast<std::size_t>(x)] = true;
                }
            }
        }
        return inked;
    }

    // Members initialise in declaration order, so the form exists before the label is created with
    // it as owner.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr, "TForm", "");
    TLabel* label = TComponent::Create<TLabel>(*form);
};

TEST_F(LabelOnForm, CarriageReturns_ShowAsLinesAndTheLabelFitsThem) {
    label->SetCaption("abc");
    const QFontMetrics metrics(Widget().font());
    const int oneLine = label->Height();
    // One pixel of slack between the auto-sized width and the advance QFontMetrics gives for the
    // same text.
    EXPECT_NEAR(label->Width(), metrics.horizontalAdvance("abc"), 1);

    // Caption keeps the carriage returns as given, while the QLabel shows each one as a newline.
    // The auto-sized height must be what QFontMetrics gives for the three-line text, and the width
    // that of a line of three characters.
    label->SetCaption(" o \r^|\\\r /\\");
    EXPECT_EQ(label->Caption(), " o \r^|\\\r /\\");
    EXPECT_EQ(Widget().text(), QString(" o \n^|\\\n /\\"));
    EXPECT_EQ(label->Height(), metrics.size(0, Widget().text()).height());
    // Three lines must be nearly three single lines high: with a 20-pixel line, 3 × 20 − 2 = 58 is
    // the least height accepted.
    EXPECT_GE(label->Height(), 3 * oneLine - 2);
    EXPECT_NEAR(label->Width(), metrics.horizontalAdvance(" o "), 1);
}

TEST_F(LabelOnForm, BiggerFont_MakesAnAutoSizedLabelBigger) {
    label->SetCaption("X");
    const int width = label->Width();
    const int height = label->Height();
    label->Font().SetSize(72);
    EXPECT_GT(label->Width(), width);
    EXPECT_GT(label->Height(), height);
}

// "abc" is shown, then "X", then the font grows, then "abc" returns: the returning caption must be
// measured in the 72-point font, not at the size it had when first shown.
TEST_F(LabelOnForm, CaptionComingBackAfterAFontChange_IsSizedInTheNewFont) {
    label->SetCaption("abc");
    label->SetCaption("X");
    label->Font().SetSize(72);
    label->SetCaption("abc");
    const QSize size = QFontMetrics(Widget().font()).size(0, "abc");
    EXPECT_EQ(label->Width(), size.width());
    EXPECT_EQ(label->Height(), size.height());
}

// With auto-size off, the 7 × 8 bounds survive a longer caption; turning auto-size back on resizes
// at once to wider than 7 but leaves Left and Top at 5 and 6.
TEST_F(LabelOnForm, AutoSizeOff_KeepsTheBoundsItWasGiven) {
    label->SetAutoSize(false);
    label->SetBounds(5, 6, 7, 8);
    label->SetCaption("a much longer caption");
    EXPECT_EQ(label->Width(), 7);
    EXPECT_EQ(label->Height(), 8);
    label->SetAutoSize(true);
    EXPECT_GT(label->Width(), 7);
    EXPECT_EQ(label->Left(), 5);
    EXPECT_EQ(label->Top(), 6);
}

// The label's picture at a device pixel ratio, its background included.
QImage Picture(QWidget& Widget, qreal Ratio) {
    // The size is scaled by Ratio to get device pixels, while setDevicePixelRatio keeps painting
    // in logical coordinates, so ratio 2 gives a picture twice as wide and high with the same
    // logical layout.
    QImage image(Widget.size() * Ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(Ratio);
    // Filled transparent first, so that whatever a widget leaves unpainted compares equal between
    // the two pictures.
    image.fill(Qt::transparent);
    Widget.render(&image);
    return image;
}

// A label that draws a caption it has shown before from what it kept must draw it exactly as
// a stock QLabel draws that text, whatever came between: other captions, another font, another
// colour, a screen of another scale; and disabled (itself, or its window, as Qt disables a
// window behind a modal one) in the disabled look.
enum class TEnabled { Enabled, LabelDisabled, WindowDisabled };

class LabelLook : public LabelOnForm, public testing::WithParamInterface<TEnabled> {};

TEST_P(LabelLook, EveryCaption_LooksAsAStockLabelDrawsIt) {
    // LabelDisabled disables the label itself and WindowDisabled only the form; the assert checks
    // that in both cases the label's widget ends up disabled.
    Widget().setEnabled(GetParam() != TEnabled::LabelDisabled);
    WidgetOf(*form)->setEnabled(GetParam() != TEnabled::WindowDisabled);
    ASSERT_EQ(Widget().isEnabled(), GetParam() == TEnabled::Enabled);
    // The platform's style, then one that draws disabled text etched, not only in the disabled
    // colours.
    const std::unique_ptr<QStyle> etching(QStyleFactory::create("Windows"));
    ASSERT_NE(etching, nullptr);
    ASSERT_TRUE(etching->styleHint(QStyle::SH_EtchDisabledText));
    // Puts the label back on its own style on every exit, failed assertions included. Locals are
    // destroyed in reverse order, so this runs while etching still exists.
    struct TStyleBack {
        QWidget& widget;
        ~TStyleBack() { widget.setStyle(nullptr); } // before the style goes
    } styleBack{Widget()};
    // Multi-line figures, markup-like brackets, doubled spaces, two carriage returns in a row, an
    // ampersand, a tab and a CR LF pair.
    const char* const captions[] = {
        "X",           " o \r^|\\\r /\\", "<o>\r | \r >\\", " o>\r \\ \r/< ", " o \r<)>\r >>",
        "Delay (ms):", "two  \r\rgaps",   "a&ok",           "tab\there",      "cr\r\nlf",
    };
    struct Look {
        const char* font;
        int size;
        TColor color;
    };
    // Sizes below and above the fixture's 36 points, another face, and a colour that is not a
    // system colour.
    const Look looks[] = {{"Fixedsys", 36, clWindowText},
                          {"Fixedsys", 72, clWindowText},
                          {"MS Sans Serif", 8, clWindowText},
                          {"Fixedsys", 17, clWindowText},
                          {"Fixedsys", 36, RGBColor(0x80, 0x40, 0x20)}};
    // nullptr leaves the label's widget in the style it had before the test set one.
    for (QStyle* const style : {static_cast<QStyle*>(nullptr), etching.get()}) {
        for (const Look& look : looks) {
            Widget().setStyle(style);
            label->Font().SetName(look.font);
            label->Font().SetSize(look.size);
            label->Font().SetColor(look.color);
            for (const qreal ratio : {1.0, 2.0}) {
                // The first shows it, the second comes back.
                for (int round = 0; round < 2; ++round) {
                    for (const char* caption : captions) {
                        SCOPED_TRACE(testing::Message()
                                     << (style ? "etching style, " : "") << look.font << " "
                                     << look.size << " pt, ratio " << ratio << ", caption \""
                                     << caption << '"');
                        // The caption is set before the stock label is made, so the stock label
                        // copies the text, font, palette and size that the TLabel's widget ended
                        // up with. It is set to draw plain text at the top left, with no margin or
                        // indent, over a filled background.
                        label->SetCaption(caption);
                        QLabel stock(Widget().text());
                        stock.setTextFormat(Qt::PlainText);
                        stock.setAlignment(Qt::AlignLeft | Qt::AlignTop);
                        stock.setMargin(0);
                        stock.setIndent(0);
                        stock.setAutoFillBackground(true);
                        stock.setFont(Widget().font());
                        stock.setPalette(Widget().palette());
                        stock.resize(Widget().size());
                        // The stock label has no disabled window around it, so it is disabled
                        // directly whenever the TLabel's widget is.
                        stock.setEnabled(GetParam() == TEnabled::Enabled);
                        stock.setStyle(style ? style : Widget().style());
                        // ASSERT stops at the first picture that differs, so the scoped trace
                        // names the single setting that failed.
                        ASSERT_EQ(Picture(Widget(), ratio), Picture(stock, ratio));
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(States, LabelLook,
                         testing::Values(TEnabled::Enabled, TEnabled::LabelDisabled,
                                         TEnabled::WindowDisabled),
                         [](const testing::TestParamInfo<TEnabled>& Info) {
                             return Info.param == TEnabled::Enabled         ? "Enabled"
                                    : Info.param == TEnabled::LabelDisabled ? "LabelDisabled"
                                                                            : "WindowDisabled";
                         });

// A caption that could pass for markup must be drawn as text. The picture is cut into thirds, and
// each third must hold ink, one for each glyph of the three-character caption.
TEST_F(LabelOnForm, AngleBrackets_AreDrawnAsText) {
    label->SetCaption("<o>");
    EXPECT_EQ(Widget().textFormat(), Qt::PlainText);
    const std::vector<bool> inked = InkedColumns();
    // A 60-pixel-wide picture gives ranges 0–20, 20–40 and 40–60; the last range runs to the end,
    // so columns left over by the integer division are still checked.
    const std::size_t third = inked.size() / 3;
    ASSERT_GT(third, 0u);
    auto anyInked = [&](std::size_t from, std::size_t to) {
        return std::find(inked.begin() + static_cast<std::ptrdiff_t>(from),
                         inked.begin() + static_cast<std::ptrdiff_t>(to),
                         true) != inked.begin() + static_cast<std::ptrdiff_t>(to);
    };
    EXPECT_TRUE(anyInked(0, third)) << "no '<' drawn";
    EXPECT_TRUE(anyInked(third, 2 * third)) << "no 'o' drawn";
    EXPECT_TRUE(anyInked(2 * third, inked.size())) << "no '>' drawn";
}

TEST_F(LabelOnForm, FocusControl_NamesTheControlForScreenReadersAndIsForgottenWithIt) {
    auto* edit = TComponent::Create<TSpinEdit>(*form);
    label->SetCaption("Delay (ms):");
    // Kept to show that linking the buddy changes nothing on screen.
    const QPixmap before = Widget().grab();
    label->SetFocusControl(edit);
    EXPECT_EQ(label->FocusControl(), edit);
    EXPECT_EQ(Widget().buddy(), WidgetOf(*edit));
    EXPECT_EQ(Widget().grab().toImage(), before.toImage()) << "nothing changes on screen";

    // The edit's accessible name comes from the label's caption. The Label and Labelled relations
    // link the two widgets both ways, with exactly one entry each.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(WidgetOf(*edit));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QString("Delay (ms):"));
    const auto labelledBy = field->relations(QAccessible::Label);
    ASSERT_EQ(labelledBy.size(), 1);
    EXPECT_EQ(labelledBy.front().first->object(), &Widget());
    QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(&Widget());
    ASSERT_NE(caption, nullptr);
    const auto labels = caption->relations(QAccessible::Labelled);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->object(), WidgetOf(*edit));

    // Freeing the edit clears FocusControl without any call on the label; setting nullptr
    // afterwards must still be accepted and leaves no buddy.
    edit->Free();
    EXPECT_EQ(label->FocusControl(), nullptr);
    label->SetFocusControl(nullptr);
    EXPECT_EQ(Widget().buddy(), nullptr);
}

TEST_F(LabelOnForm, AccessibleDescription_GoesWithTheTextToScreenReaders) {
    label->SetCaption(" o \r^|\\\r /\\");
    label->SetAccessibleDescription("dancing figure");
    EXPECT_EQ(label->AccessibleDescription(), "dancing figure");
    QAccessibleInterface* figure = QAccessible::queryAccessibleInterface(&Widget());
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->role(), QAccessible::StaticText);
    EXPECT_EQ(figure->text(QAccessible::Name), QString(" o \n^|\\\n /\\"));
    EXPECT_EQ(figure->text(QAccessible::Description), QString("dancing figure"));
}

// An explicit accessible name outlasts caption changes; setting it to empty lets the name fall
// back to the QLabel text, with its carriage returns shown as newlines.
TEST_F(LabelOnForm, AccessibleName_StaysWhateverTheCaptionAndGivesWayToTheTextWhenEmpty) {
    label->SetCaption(" o \r^|\\");
    label->SetAccessibleName("A steady name");
    EXPECT_EQ(label->AccessibleName(), "A steady name");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Widget());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString("A steady name"));
    // The name is never drawn: the picture grabbed with it set must match after the caption
    // changes away and back.
    const QPixmap named = Widget().grab();
    label->SetCaption("<o>\r/|\\");
    label->SetCaption(" o \r^|\\");
    EXPECT_EQ(accessible->text(QAccessible::Name), QString("A steady name"));
    EXPECT_EQ(Widget().grab().toImage(), named.toImage()) << "nothing changes on screen";

    label->SetAccessibleName("");
    EXPECT_EQ(accessible->text(QAccessible::Name), QString(" o \n^|\\"));
}

// name labels each test and its trace, through PrintTo and the suite's name generator; mouse
// drives QTest on the label's widget; clicks is the number of OnClick calls that must follow.
struct ClickCase {
    const char* name;

    friend void PrintTo(const ClickCase& Case, std::ostream* Out) { *Out << Case.name; }
    std::function<void(QWidget& Label)> mouse;
    int clicks;
};

class LabelClick : public LabelOnForm, public testing::WithParamInterface<ClickCase> {};

TEST_P(LabelClick, OnClick_ComesFromALeftClickOverTheLabel) {
    label->SetCaption("abc");
    int clicks = 0;
    // Checks the sender on each call and counts only calls that come through OnClick.
    label->OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, label);
        ++clicks;
    };
    form->Show();
    // Mouse events are sent only once the form is shown and its window exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(*form)));
    GetParam().mouse(Widget());
    EXPECT_EQ(clicks, GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, LabelClick,
    testing::Values(
        ClickCase{"LeftClick", [](QWidget& Label) { QTest::mouseClick(&Label, Qt::LeftButton); },
                  1},
        ClickCase{"RightClick", [](QWidget& Label) { QTest::mouseClick(&Label, Qt::RightButton); },
                  0},
        ClickCase{"MiddleClick",
                  [](QWidget& Label) { QTest::mouseClick(&Label, Qt::MiddleButton); }, 0},
        ClickCase{"ReleasedOffTheLabel",
                  [](QWidget& Label) {
                      // A press over the label followed by a release 5 pixels past its right edge
                      // must raise no click.
                      QTest::mousePress(&Label, Qt::LeftButton);
                      QTest::mouseRelease(&Label, Qt::LeftButton, {},
                                          QPoint(Label.width() + 5, Label.height() / 2));
                  },
                  0},
        ClickCase{
            "ShiftClick",
            [](QWidget& Label) { QTest::mouseClick(&Label, Qt::LeftButton, Qt::ShiftModifier); },
            1},
        ClickCase{"TwoClicks",
                  [](QWidget& Label) {
                      QTest::mouseClick(&Label, Qt::LeftButton);
                      QTest::mouseClick(&Label, Qt::LeftButton);
                  },
                  2},
        ClickCase{"DoubleClick",
                  [](QWidget& Label) {
                      // As the platform reports one: press, release, press, double click,
                      // release.
                      const QPoint at = Label.rect().center();
                      // Expected to count 2: the first press and release make one click, and the
                      // second press, the double-click event and the last release make the other.
                      QTest::mouseClick(&Label, Qt::LeftButton, {}, at);
                      QTest::mousePress(&Label, Qt::LeftButton, {}, at);
                      QMouseEvent twice(QEvent::MouseButtonDblClick, at, Label.mapToGlobal(at),
                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                      QApplication::sendEvent(&Label, &twice);
                      QTest::mouseRelease(&Label, Qt::LeftButton, {}, at);
                  },
                  2}),
    [](const testing::TestParamInfo<ClickCase>& Info) { return Info.param.name; });

// A screen reader's or a switch device's press: offered while a click does something, it does
// what a click does, described in the label's words; the label stays the static text it was.
TEST_F(LabelOnForm, AccessiblePress_OfferedWhileAClickDoesSomething_RaisesOnClick) {
    label->SetCaption("abc");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Widget());
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    // Without an OnClick handler, the press action is not offered.
    EXPECT_FALSE(actions->actionNames().contains(press)) << "no OnClick, nothing to press";

    int clicks = 0;
    label->OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, label);
        ++clicks;
    };
    // Once OnClick is set, press is the only action offered, and its description is not empty even
    // before SetAccessibleClickDescription gives one.
    EXPECT_EQ(actions->actionNames(), QStringList{press});
    EXPECT_FALSE(actions->localizedActionDescription(press).isEmpty())
        << "the platform's word until the label has its own";
    label->SetAccessibleClickDescription("Stop the music");
    EXPECT_EQ(label->AccessibleClickDescription(), "Stop the music");
    EXPECT_EQ(actions->localizedActionDescription(press), QString("Stop the music"));
    actions->doAction(press);
    EXPECT_EQ(clicks, 1);

    // Disabling the widget withdraws the action, and a press sent anyway leaves the count at 1.
    Widget().setEnabled(false);
    EXPECT_FALSE(actions->actionNames().contains(press));
    actions->doAction(press);
    EXPECT_EQ(clicks, 1) << "a disabled label takes no press";

    // Offering press does not turn the label into a button: its role and name stay those of static
    // text.
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString("abc"));
}

// The tooltip the platform shows where the pointer rests over the label, or "" for none.
QString TooltipShownOver(QWidget& Widget) {
    // Hides any earlier tooltip and waits for it to go, so the check below cannot see a leftover
    // one; a tooltip that will not hide comes back as a text no test expects.
    QToolTip::hideText(); // after a moment
    if (!WaitUntil([] { return !QToolTip::isVisible(); })) {
        return "a tooltip that does not go";
    }
    const QPoint at = Widget.rect().center();
    // The same help event the platform sends when the pointer rests, here at the widget's centre.
    QHelpEvent help(QEvent::ToolTip, at, Widget.mapToGlobal(at));
    QApplication::sendEvent(&Widget, &help);
    if (!QToolTip::isVisible()) {
        return {};
    }
    // As the tooltip shows it, markup rendered.
    QTextDocument shown;
    // Tooltip text that looks like markup is rendered, so a hint meant as plain text only compares
    // equal if its tags were escaped before it was shown.
    if (Qt::mightBeRichText(QToolTip::text())) {
        shown.setHtml(QToolTip::text());
    } else {
        shown.setPlainText(QToolTip::text());
    }
    return shown.toPlainText();
}

// ShowHint is off by default; turning it on and off shows and hides the hint, and Hint keeps its
// text either way.
TEST_F(LabelOnForm, Hint_ShowsAsATooltipWhileShowHintIsOn) {
    label->SetCaption("abc");
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(*form)));

    label->SetHint("Click me");
    EXPECT_EQ(TooltipShownOver(Widget()), QString()) << "ShowHint is off by default";
    label->SetShowHint(true);
    EXPECT_EQ(TooltipShownOver(Widget()), QString("Click me"));
    label->SetHint("<b>not bold</b> & so on");
    EXPECT_EQ(TooltipShownOver(Widget()), QString("<b>not bold</b> & so on")) << "plain text";
    label->SetShowHint(false);
    EXPECT_EQ(TooltipShownOver(Widget()), QString());
    EXPECT_EQ(label->Hint(), "<b>not bold</b> & so on");
    // Leaves no tooltip showing for the next test.
    QToolTip::hideText();
}

} // namespace
