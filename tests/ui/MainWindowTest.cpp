/*
 * Tests the main window built from its real layout through the application object, with the form's
 * timer handler wrapped so that each tick's label caption and time are recorded in shown and
 * shownAt. The MainWindow fixture creates, shows and frees Form1 around each test.
 * MainWindowFocused adds beep counting and waits for the window to be active with the focus in the
 * delay field. MainWindowPause and MainWindowLook run their tests once per pause input and once
 * per palette. The fade's arithmetic and a tick arriving while the window closes are tested
 * without a fixture or with one form per round.
 */
#include "Application.h"
#include "Beep.h"
#include "Color.h"
#include "ComponentClasses.h"
#include "ControlImpl.h"
#include "Dance.h"
#include "FormImpl.h"
#include "QtTestSupport.h"
#include "SpinBox.h"
#include "quoltera.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QImage>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the layout gives the figure to say while it dances.
constexpr const char* DancingDescription =
    "dancing figure; click, or press Pause or Ctrl+P, to pause the dance";

// The real window from its real layout, with every tick's picture recorded as it is shown.
class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        RegisterComponentClasses(Application->Classes());
        // The time is taken before CreateForm, so shownAt[0] - created is at least as long as the
        // real wait for the first frame and can check the layout's 200 ms delay.
        created = Clock::now();
        Application->CreateForm(Form1);
        ASSERT_NE(Form1, nullptr);
        // The form's own handler is kept and called first, so the caption recorded is the one it
        // has just set: shown[k] is the picture of tick k + 1.
        TNotifyEvent handler = Form1->ThreadedTimer1->OnTimer;
        Form1->ThreadedTimer1->OnTimer = [this, handler](TObject* Sender) {
            handler(Sender);
            shown.push_back(Form1->Label1->Caption());
            shownAt.push_back(Clock::now());
        };
        Form1->Show();
    }

    // Form1 is reset to null after Free, so the next test's CreateForm and its ASSERT_NE look at a
    // new form rather than a freed one.
    void TearDown() override {
        if (Form1) {
            Form1->Free();
            Form1 = nullptr;
        }
    }

    // count is a total since SetUp, not a number of further ticks: callers pass shown.size() plus
    // how many more they want, as in WaitForTicks(held + 2).
    bool WaitForTicks(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        return WaitUntil([&] { return shown.size() >= count; }, timeout);
    }

    // The static_cast relies on the widget behind SpinEdit1 being a TSpinBox; the click lands at
    // the centre of the rectangle that widget reports for the arrow.
    static void ClickArrow(QStyle::SubControl Arrow) {
        auto& box = static_cast<TSpinBox&>(*WidgetOf(*Form1->SpinEdit1));
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.ArrowRect(Arrow).center());
    }

    // Position, size and font size compared together; the defaulted == compares all five fields.
    struct Geometry {
        int left, top, width, height, fontSize;
        bool operator==(const Geometry&) const = default;
    };
    static Geometry GeometryOf(const TControl& control) {
        return {control.Left(), control.Top(), control.Width(), control.Height(),
                control.Font().Size()};
    }

    Clock::time_point created;
    std::vector<std::string> shown;
    std::vector<Clock::time_point> shownAt;
};

// Before any tick the label shows the layout's "X". The first frame comes only after one full
// delay, so at least 200 ms after the form was created.
TEST_F(MainWindow, Start_ShowsCaptionDelayAndX_ThenFrameOneAfterOneDelay) {
    EXPECT_EQ(Form1->Caption(), "Vantrel dancing Quoltera...");
    EXPECT_EQ(Form1->Width(), 164);
    EXPECT_EQ(Form1->Height(), 299);
    EXPECT_EQ(Form1->SpinEdit1->Text(), "200");
    EXPECT_EQ(Form1->ThreadedTimer1->Interval(), 200u);
    EXPECT_EQ(Form1->Label1->Caption(), "X");

    ASSERT_TRUE(WaitForTicks(1));
    EXPECT_EQ(shown[0], FrameText(1));
    EXPECT_GE(shownAt[0] - created, 200ms);
}

// The delay is cut to 20 ms after the first frame so that 17 ticks come quickly. Tick k shows
// frame k % 16 + 1: k = 15 gives 16, and k = 16 gives 1 again.
TEST_F(MainWindow, Frames_StepThroughSixteenAndStartOver) {
    ASSERT_TRUE(WaitForTicks(1));
    Form1->SpinEdit1->SetValue(20);
    ASSERT_TRUE(WaitForTicks(17));
    for (std::size_t k = 0; k < 17; ++k) {
        EXPECT_EQ(shown[k], FrameText(static_cast<int>(k % 16) + 1)) << "tick " << k + 1;
    }
}

// From 200 the up arrow gives 210, a step of 10. At the minimum of 20 the down arrow leaves 20.
// Each time the timer's interval follows the field.
TEST_F(MainWindow, ArrowClicks_StepByTenWithinTheBounds) {
    ClickArrow(QStyle::SC_SpinBoxUp);
    EXPECT_EQ(Form1->SpinEdit1->Text(), "210");
    EXPECT_EQ(Form1->ThreadedTimer1->Interval(), 210u);

    Form1->SpinEdit1->SetValue(20);
    ClickArrow(QStyle::SC_SpinBoxDown);
    EXPECT_EQ(Form1->SpinEdit1->Text(), "20");
    EXPECT_EQ(Form1->ThreadedTimer1->Interval(), 20u);
}

TEST_F(MainWindow, ScreenReader_ReadsTheWindowTheFigureAndTheDelayField) {
    // The window, the figure and the delay field each reached as a screen reader reaches them,
    // through their accessible interfaces.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf(*Form1));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QString("Vantrel dancing Quoltera..."));

    QAccessibleInterface* figure = QAccessible::queryAccessibleInterface(WidgetOf(*Form1->Label1));
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->text(QAccessible::Description), QString(DancingDescription));

    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(WidgetOf(*Form1->SpinEdit1));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::SpinBox);
    EXPECT_EQ(field->text(QAccessible::Name), QString("Delay (ms):"));
    QAccessibleValueInterface* value = field->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 200);
    EXPECT_EQ(value->minimumValue().toInt(), 20);
    EXPECT_EQ(value->maximumValue().toInt(), 5000);
    EXPECT_EQ(value->minimumStepSize().toInt(), 10);

    // Set through the screen reader, the delay reaches the timer.
    value->setCurrentValue(500);
    EXPECT_EQ(Form1->SpinEdit1->Text(), "500");
    EXPECT_EQ(Form1->ThreadedTimer1->Interval(), 500u);
}

TEST_F(MainWindow, DelayChange_RestartsTheWaitFromTheMomentOfTheChange) {
    // At 600 ms the second frame is not due 300 ms after the first. So shown holds one frame when
    // the delay changes.
    Form1->SpinEdit1->SetValue(600);
    ASSERT_TRUE(WaitForTicks(1, 3s));

    // Halfway through the wait, a new delay: the next frame is a full new delay from now,
    // not from when the last frame appeared.
    QTest::qWait(300);
    ASSERT_EQ(shown.size(), 1u);
    const auto changed = Clock::now();
    Form1->SpinEdit1->SetValue(590);
    ASSERT_TRUE(WaitForTicks(2, 3s));
    // Counting from the last frame, the next one would come 590 ms after it, so about 290 ms after
    // the change. This test asks for at least 590 ms after the change.
    EXPECT_GE(shownAt[1] - changed, 590ms);

    // A long delay right after a frame keeps the next one away (the one before would bring it
    // within 590 ms)...
    Form1->SpinEdit1->SetValue(5000);
    // 900 ms is longer than the 590 ms the earlier delay would allow, and much shorter than 5000
    // ms.
    EXPECT_FALSE(WaitForTicks(3, 900ms));
    // ...until a short one starts a short wait at once.
    const auto shortened = Clock::now();
    Form1->SpinEdit1->SetValue(20);
    ASSERT_TRUE(WaitForTicks(3, 2s));
    EXPECT_GE(shownAt[2] - shortened, 20ms);
    // The third tick still shows frame 3: changing the delay three times skipped no frame.
    EXPECT_EQ(shown[2], FrameText(3));
}

TEST_F(MainWindow, Resize_ScalesFontsWithTheHeightAndRestoresTheRecordedLayout) {
    TLabel& label1 = *Form1->Label1;
    TLabel& label2 = *Form1->Label2;
    TSpinEdit& field = *Form1->SpinEdit1;
    ASSERT_TRUE(WaitForTicks(1));
    const Geometry figure = GeometryOf(label1);
    const Geometry caption = GeometryOf(label2);
    const Geometry delay = GeometryOf(field);
    EXPECT_EQ(figure.fontSize, 36);
    EXPECT_EQ(caption.fontSize, 8);

    // The window's own settings at work (the arithmetic has its table in ResizeMath's tests):
    // fonts scale, up to the layout's 500 points rather than the resizer's default 48, and down
    // to no less than 8.
    struct Fonts {
        int height, figure, caption, field;
    };
    // At 598, twice the layout's 299, the figure goes from 36 to 72 points and the caption from 8
    // to 16. At 150, about half, the figure goes to 18. The caption and the field would go to
    // about 4, so they stay at the floor of 8.
    for (const Fonts& expected : {Fonts{598, 72, 16, 16}, Fonts{150, 18, 8, 8}}) {
        Form1->SetSize(164, expected.height);
        // Only the figure's font is waited for. Once it has changed, the caption's and the field's
        // fonts are expected to have changed as well.
        ASSERT_TRUE(WaitUntil([&] { return label1.Font().Size() == expected.figure; }))
            << "at height " << expected.height;
        EXPECT_EQ(label2.Font().Size(), expected.caption) << "at height " << expected.height;
        EXPECT_EQ(field.Font().Size(), expected.field) << "at height " << expected.height;
        // The figure fits its font: taller in a bigger one, shorter in a smaller one.
        EXPECT_EQ(label1.Height() > figure.height, expected.height > 299)
            << "at height " << expected.height;
    }

    // An in-between size changes both width and height before the layout's size returns. The
    // restored geometry therefore comes back from a real change, not from a window that was never
    // touched.
    Form1->SetSize(400, 333);
    Form1->SetSize(164, 299);
    ASSERT_TRUE(WaitUntil([&] { return label1.Font().Size() == 36; }));
    // Width excepted for labels: they size themselves to their text.
    EXPECT_EQ(GeometryOf(field), delay);
    for (const auto& [now, then] :
         {std::pair{GeometryOf(label1), figure}, std::pair{GeometryOf(label2), caption}}) {
        EXPECT_EQ(now.left, then.left);
        EXPECT_EQ(now.top, then.top);
        EXPECT_EQ(now.height, then.height);
        EXPECT_EQ(now.fontSize, then.fontSize);
    }

    // Neither the dance nor the delay took notice.
    EXPECT_EQ(Form1->ThreadedTimer1->Interval(), 200u);
    // Two more ticks after all the resizing. Every frame since the start is still in sequence, so
    // no frame was skipped or repeated.
    const std::size_t before = shown.size();
    ASSERT_TRUE(WaitForTicks(before + 2));
    for (std::size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k], FrameText(static_cast<int>(k % 16) + 1)) << "tick " << k + 1;
    }
}

// ---- pausing ---------------------------------------------------------------------------

// The window with the keyboard focus in the delay field, where it is from the start, and every
// beep counted.
class MainWindowFocused : public MainWindow {
protected:
    // The beep function is swapped for a counter, and the old one is kept for TearDown. Key
    // presses go to the window and reach the field only through the focus, so the test starts only
    // once the window is active and the field holds the focus.
    void SetUp() override {
        MainWindow::SetUp();
        previousBeep = SetBeepFunction([this] { ++beeps; });
        ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(*Form1)));
        ASSERT_TRUE(WaitUntil([] { return Field().hasFocus(); }));
    }
    // The beep function is put back before the base class frees the form.
    void TearDown() override {
        SetBeepFunction(previousBeep);
        MainWindow::TearDown();
    }

    static QWidget& Field() { return *WidgetOf(*Form1->SpinEdit1); }
    // Keys as the platform delivers them: to the window, which hands them to the focused field.
    static void Press(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        // The key goes to the window's QWindow rather than to a widget, so Qt routes it to the
        // focused widget as it routes keys from the platform.
        QTest::keyClick(WidgetOf(*Form1)->windowHandle(), Key, Modifiers);
    }
    // Ctrl+A selects the field's text, so the digits replace it rather than add to it. Each
    // character maps to Qt::Key_0 plus its value: "20" presses Key_2 and then Key_0. Only the
    // characters '0' to '9' map to digit keys.
    static void TypeDelay(const char* Digits) {
        Press(Qt::Key_A, Qt::ControlModifier);
        for (const char* digit = Digits; *digit; ++digit) {
            Press(static_cast<Qt::Key>(Qt::Key_0 + (*digit - '0')));
        }
    }
    // An empty string when the figure has no accessible interface, so the comparisons fail instead
    // of crashing.
    static std::string Description() {
        QAccessibleInterface* figure =
            QAccessible::queryAccessibleInterface(WidgetOf(*Form1->Label1));
        return figure ? figure->text(QAccessible::Description).toStdString() : "";
    }
    static std::string Tooltip() { return WidgetOf(*Form1->Label1)->toolTip().toStdString(); }

    int beeps = 0;
    std::function<void()> previousBeep;
};

// The four ways the figure's pause can be toggled. Each becomes one instantiation of
// MainWindowPause.
enum class TPauseInput { ClickOnTheFigure, PauseKey, CtrlP, ScreenReaderPress };

class MainWindowPause : public MainWindowFocused, public testing::WithParamInterface<TPauseInput> {
protected:
    // Each case sends one toggle. The screen-reader case goes through the figure's press action,
    // not through an event.
    void Toggle() {
        switch (GetParam()) {
        case TPauseInput::ClickOnTheFigure:
            QTest::mouseClick(WidgetOf(*Form1->Label1), Qt::LeftButton);
            break;
        case TPauseInput::PauseKey:
            Press(Qt::Key_Pause);
            break;
        case TPauseInput::CtrlP:
            Press(Qt::Key_P, Qt::ControlModifier);
            break;
        case TPauseInput::ScreenReaderPress: {
            QAccessibleInterface* figure =
                QAccessible::queryAccessibleInterface(WidgetOf(*Form1->Label1));
            ASSERT_NE(figure, nullptr);
            ASSERT_NE(figure->actionInterface(), nullptr);
            figure->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        }
    }
};

TEST_P(MainWindowPause, Paused_HoldsTheFrameWithTheTimerOffAndResumesOneFullDelayLater) {
    TypeDelay("20");
    ASSERT_EQ(Form1->ThreadedTimer1->Interval(), 20u);
    ASSERT_TRUE(WaitForTicks(3));
    // Made only after the ticks, so its list starts with the pause itself.
    const TAnnouncements announcements;

    Toggle();
    EXPECT_EQ(announcements.Names(), std::vector<std::string>{"Dance paused"});
    EXPECT_TRUE(Form1->Paused());
    EXPECT_FALSE(Form1->ThreadedTimer1->Enabled());
    // held is the number of frames shown before the pause, so shown[held] will be the first frame
    // after resuming.
    const std::size_t held = shown.size();
    const std::string frame = Form1->Label1->Caption();
    EXPECT_EQ(Form1->SpinEdit1->Text(), "20");
    EXPECT_EQ(Description(),
              "dancing figure, paused; click, or press Pause or Ctrl+P, to resume the dance");
    EXPECT_EQ(Tooltip(), "Click, or press Pause or Ctrl+P, to resume the dance");
    // Fifteen delays and more, and the frame stays.
    EXPECT_FALSE(WaitForTicks(held + 1, 300ms));
    EXPECT_EQ(Form1->Label1->Caption(), frame);

    // A delay typed while paused is kept, and starts nothing.
    TypeDelay("50");
    EXPECT_EQ(Form1->SpinEdit1->Text(), "50");
    EXPECT_EQ(Form1->ThreadedTimer1->Interval(), 50u);
    EXPECT_FALSE(Form1->ThreadedTimer1->Enabled());
    EXPECT_FALSE(WaitForTicks(held + 1, 200ms));

    const auto resumed = Clock::now();
    Toggle();
    EXPECT_EQ(announcements.Names(), (std::vector<std::string>{"Dance paused", "Dance resumed"}));
    EXPECT_FALSE(Form1->Paused());
    EXPECT_TRUE(Form1->ThreadedTimer1->Enabled());
    EXPECT_EQ(Description(), DancingDescription);
    EXPECT_EQ(Tooltip(), "Click, or press Pause or Ctrl+P, to pause the dance");
    // Two frames after resuming. The first is at least 50 ms after the resume, the delay typed
    // while paused. The second is 50 ms after the first.
    ASSERT_TRUE(WaitForTicks(held + 2, 3s));
    EXPECT_GE(shownAt[held] - resumed, 50ms) << "the next frame a full delay after resuming";
    EXPECT_GE(shownAt[held + 1] - shownAt[held], 50ms) << "at the delay typed while paused";
    // The dance goes on from the frame it held.
    for (std::size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k], FrameText(static_cast<int>(k % 16) + 1)) << "tick " << k + 1;
    }
    EXPECT_EQ(Form1->SpinEdit1->Text(), "50");
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(Field().hasFocus()) << "typing still goes to the field";
}

// The array is indexed by the enumerator's value, so its order must match TPauseInput's.
std::string PauseInputName(const testing::TestParamInfo<TPauseInput>& Info) {
    static const char* const names[] = {"ClickOnTheFigure", "PauseKey", "CtrlP",
                                        "ScreenReaderPress"};
    return names[static_cast<int>(Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Inputs, MainWindowPause,
                         testing::Values(TPauseInput::ClickOnTheFigure, TPauseInput::PauseKey,
                                         TPauseInput::CtrlP, TPauseInput::ScreenReaderPress),
                         PauseInputName);

// The space is refused with a beep. The field keeps 200 and the dance goes on.
TEST_F(MainWindowFocused, SpaceInTheField_BeepsAndChangesNothing) {
    Press(Qt::Key_Space);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Form1->SpinEdit1->Text(), "200");
    EXPECT_FALSE(Form1->Paused());
    EXPECT_TRUE(Form1->ThreadedTimer1->Enabled());
    // Other Ctrl combinations and letters keep the field's rules too; Ctrl+P with another
    // modifier is not Ctrl+P.
    Press(Qt::Key_E, Qt::ControlModifier);
    Press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    Press(Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    Press(Qt::Key_P);
    // Two beeps: one for the space and one for the plain P. Ctrl+E, Ctrl+Shift+P and Ctrl+Shift+Q
    // beep nothing and leave the dance running.
    EXPECT_EQ(beeps, 2) << "the letter refused, the Ctrl combinations passed";
    EXPECT_EQ(Form1->SpinEdit1->Text(), "200");
    EXPECT_FALSE(Form1->Paused());
    EXPECT_TRUE(Form1->Visible());
}

// Counts the close events a widget is sent, as its close button sends them.
class TCloseCounter : public QObject {
public:
    // Installed on the widget itself, so it sees only that widget's events.
    explicit TCloseCounter(QWidget* Widget) { Widget->installEventFilter(this); }
    int Count() const { return count_; }

    // Returning false lets every event through. The bool adds 1 only for a close event.
    bool eventFilter(QObject*, QEvent* event) override {
        count_ += event->type() == QEvent::Close;
        return false;
    }

private:
    int count_ = 0;
};

// Ctrl+Q and Ctrl+W close the window as its close button does, whether the field has the
// keyboard focus or the window itself.
TEST_F(MainWindowFocused, CtrlQAndCtrlW_CloseTheWindowWhereverTheFocusIs) {
    QWidget* window = WidgetOf(*Form1);
    // Four cases: focus in the field or on the window, each with Ctrl+Q and with Ctrl+W. The
    // window is shown again in each case because the case before closed it.
    for (const bool inTheField : {true, false}) {
        for (const Qt::Key key : {Qt::Key_Q, Qt::Key_W}) {
            SCOPED_TRACE(testing::Message() << (inTheField ? "field" : "window") << " "
                                            << QKeySequence(key).toString().toStdString());
            Form1->Show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            if (inTheField) {
                Field().setFocus();
            } else {
                window->setFocus();
            }
            ASSERT_TRUE(WaitUntil([&] { return Field().hasFocus() == inTheField; }));
            // Made in each case after the focus is settled, so it counts only the close this press
            // causes.
            const TCloseCounter closes(window);
            Press(key, Qt::ControlModifier);
            EXPECT_EQ(closes.Count(), 1);
            EXPECT_FALSE(Form1->Visible());
            EXPECT_EQ(beeps, 0);
            EXPECT_EQ(Form1->SpinEdit1->Text(), "200");
        }
    }
}

// The figure's name stays the same while its frames change at 20 ms. Its one action is press, and
// the action's description follows the pause state.
TEST_F(MainWindowFocused, Figure_KeepsItsNameWhileItDancesAndTellsHowToPause) {
    QAccessibleInterface* figure = QAccessible::queryAccessibleInterface(WidgetOf(*Form1->Label1));
    ASSERT_NE(figure, nullptr);
    Form1->SpinEdit1->SetValue(20);
    ASSERT_TRUE(WaitForTicks(3));
    EXPECT_EQ(figure->text(QAccessible::Name), QString("Dancing figure"));
    EXPECT_EQ(figure->text(QAccessible::Description), QString(DancingDescription));
    EXPECT_EQ(figure->role(), QAccessible::StaticText);
    // The tooltip names every way.
    const QString tip = WidgetOf(*Form1->Label1)->toolTip();
    for (const char* way : {"Click", "Pause", "Ctrl+P"}) {
        EXPECT_TRUE(tip.contains(way)) << way << " missing from " << tip.toStdString();
    }
    // One press for screen readers and switch devices, which says what it does.
    QAccessibleActionInterface* actions = figure->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QString press = QAccessibleActionInterface::pressAction();
    EXPECT_EQ(actions->actionNames(), QStringList{press});
    EXPECT_EQ(actions->localizedActionDescription(press), QString("Pause the dance"));
    actions->doAction(press);
    EXPECT_EQ(actions->localizedActionDescription(press), QString("Resume the dance"));
}

// ---- the paused look ---------------------------------------------------------------------

// The label's picture: the colour behind the text (the commonest), and the colour of the ink
// that stands out most from it.
struct TPicture {
    QRgb background = 0, ink = 0;
    QImage image;

    explicit TPicture(QImage Image) : image(std::move(Image)) {
        std::map<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The mask drops alpha, so pixels differing only in alpha count as one colour.
                ++counts[image.pixel(x, y) & 0xFFFFFF];
            }
        }
        background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                         return a.second < b.second;
                     })->first;
        double most = 0;
        for (const auto& [colour, count] : counts) {
            if (const double c = ContrastRatio(Color(colour), Color(background)); c > most) {
                most = c;
                ink = colour;
            }
        }
    }
    // Stops at the first pixel whose RGB matches; alpha is ignored on both sides.
    bool Holds(QRgb Colour) const {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF)) {
                    return true;
                }
            }
        }
        return false;
    }
    // Converts a pixel into the class library's colour type, dropping alpha.
    static TColor Color(QRgb Colour) {
        return RGBColor(qRed(Colour), qGreen(Colour), qBlue(Colour));
    }
};

// The window in the platform's own light palette, or in a dark one as a desktop's dark theme
// gives it.
class MainWindowLook : public MainWindowFocused, public testing::WithParamInterface<bool> {
protected:
    // The palette is set before the base SetUp, so the form is created and drawn under it. The
    // previous palette is saved here and restored only after the form has been freed.
    void SetUp() override {
        before = QApplication::palette();
        if (GetParam()) {
            QPalette dark = before;
            dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3B));
            dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3B));
            dark.setColor(QPalette::Base, QColor(0x1B, 0x1E, 0x20));
            dark.setColor(QPalette::WindowText, QColor(0xFC, 0xFC, 0xFC));
            dark.setColor(QPalette::Text, QColor(0xFC, 0xFC, 0xFC));
            dark.setColor(QPalette::ButtonText, QColor(0xFC, 0xFC, 0xFC));
            QApplication::setPalette(dark);
        }
        MainWindowFocused::SetUp();
    }
    void TearDown() override {
        MainWindowFocused::TearDown();
        QApplication::setPalette(before);
    }

    static TPicture Figure() { return TPicture(WidgetOf(*Form1->Label1)->grab().toImage()); }

    QPalette before;
};

TEST_P(MainWindowLook, Paused_FadedInPlaceAndReadable_ResumedInTheTextColour) {
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    TypeDelay("20");
    ASSERT_TRUE(WaitForTicks(3));
    TPicture dancing = Figure();
    // The picture's ink must be exactly the palette's text colour, with alpha masked as TPicture
    // masks it.
    ASSERT_EQ(dancing.ink, text.rgb() & 0xFFFFFF) << "dancing, the figure is in the text colour";
    // Reads the label each time it is called, so the two calls compare its geometry before and
    // after the pause.
    const auto bounds = [] {
        const TLabel& figure = *Form1->Label1;
        return std::array{figure.Left(), figure.Top(), figure.Width(), figure.Height()};
    };
    const auto dancingBounds = bounds();

    Press(Qt::Key_Pause);
    ASSERT_TRUE(Form1->Paused());
    QTest::qWait(100); // drawn
    const TPicture paused = Figure();
    EXPECT_EQ(paused.background, dancing.background) << "on the window, as before";
    EXPECT_FALSE(paused.Holds(text.rgb())) << "not one pixel in the dancing colour";
    const double contrast =
        ContrastRatio(TPicture::Color(paused.ink), TPicture::Color(paused.background));
    EXPECT_GE(contrast, 3.0) << "readable against the window";
    // At least 1.5:1 against the dancing ink, so the paused colour is a visible step away from it,
    // not a near copy.
    EXPECT_GE(ContrastRatio(TPicture::Color(paused.ink), TPicture::Color(dancing.ink)), 1.5)
        << "a step lighter or darker than dancing, which the eye sees";
    // Faded toward the colour the figure stands on, the form's own, and so as readable as text
    // needs against it. The window colour of the palette differs from it in both palettes, and a
    // fade toward that would leave less.
    const TColor form = ColorToRGB(Form1->Color());
    EXPECT_GE(ContrastRatio(ColorToRGB(Form1->Label1->Font().Color()), form), 4.5);
    EXPECT_GE(ContrastRatio(TPicture::Color(paused.ink), form), 4.5) << "on screen too";
    EXPECT_LT(ContrastRatio(PausedColor(ColorToRGB(clWindowText), ColorToRGB(clWindow)), form), 4.5)
        << "this palette tells a fade toward the form's colour from one toward the window's";
    EXPECT_EQ(bounds(), dancingBounds) << "in its place, at its size";
    EXPECT_EQ(Form1->Label1->Left(), 24);
    EXPECT_EQ(Form1->Label1->Top(), 8);

    // It holds: the picture stays as it is.
    QTest::qWait(200);
    // A second grab 200 ms later must match pixel for pixel: the timer is off and nothing repaints
    // the figure differently.
    EXPECT_EQ(Figure().image, paused.image);

    Press(Qt::Key_Pause);
    const std::size_t resumedAt = shown.size();
    ASSERT_TRUE(WaitForTicks(resumedAt + 2));
    // 50 ms after the second tick, so the repaint in the text colour has happened before the grab.
    QTest::qWait(50);
    EXPECT_EQ(Figure().ink, text.rgb() & 0xFFFFFF) << "resumed, in the text colour again";
}

// true runs the dark palette and false keeps the platform's own.
INSTANTIATE_TEST_SUITE_P(Palettes, MainWindowLook, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return std::string(Info.param ? "Dark" : "Light");
                         });

struct TFadeCase {
    const char* name;
    TColor text, window;
};

class PausedColour : public testing::TestWithParam<TFadeCase> {};

// The fade stops where the contrast against the window would drop below 4.5:1; text that
// already has less keeps its colour.
TEST_P(PausedColour, FadedToTheLeastContrastThatTextNeeds) {
    const TFadeCase& row = GetParam();
    const TColor paused = PausedColor(row.text, row.window);
    const double before = ContrastRatio(row.text, row.window);
    if (before < 4.5) {
        EXPECT_EQ(paused, row.text);
        return;
    }
    EXPECT_GE(ContrastRatio(paused, row.window), 4.5);
    EXPECT_LT(ContrastRatio(paused, row.window), 4.6);
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, PausedColour,
    testing::Values(TFadeCase{"BlackOnLightGrey", clBlack, RGBColor(0xEF, 0xEF, 0xEF)},
                    TFadeCase{"WhiteOnDarkGrey", RGBColor(0xFC, 0xFC, 0xFC),
                              RGBColor(0x31, 0x36, 0x3B)},
                    TFadeCase{"BlueOnWhite", RGBColor(0, 0, 0x80), clWhite},
                    TFadeCase{"FaintGreyOnWhite", RGBColor(0x99, 0x99, 0x99), clWhite}),
    [](const testing::TestParamInfo<TFadeCase>& Info) { return Info.param.name; });

// Twenty-five rounds, each with its own form, because the race between a tick and the close does
// not happen every time.
TEST(MainWindowClose, TickOnItsWayWhileTheWindowCloses_NeverReachesTheHandler) {
    RegisterComponentClasses(Application->Classes());
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        Application->CreateForm(Form1);
        ASSERT_NE(Form1, nullptr);
        int ticks = 0;
        bool closed = false;
        int afterClose = 0;
        TNotifyEvent handler = Form1->ThreadedTimer1->OnTimer;
        // After closed is set, a tick is counted instead of being passed to the form's handler, so
        // a late tick shows up as a failure and never touches a freed form.
        Form1->ThreadedTimer1->OnTimer = [&, handler](TObject* Sender) {
            if (closed) {
                ++afterClose;
                return;
            }
            handler(Sender);
            ++ticks;
        };
        Form1->Show();
        Form1->SpinEdit1->SetValue(20);
        ASSERT_TRUE(WaitUntil([&] { return ticks > 0; }));
        // Hold the GUI thread past the deadline, so that a tick is waiting to be handed over.
        std::this_thread::sleep_for(30ms + std::chrono::milliseconds(round % 5));
        // Set before Free, so any tick delivered during or after the freeing lands in afterClose.
        closed = true;
        Form1->Free();
        Form1 = nullptr;
        // Gives a tick already queued for the GUI thread 30 ms to arrive before the count is
        // checked.
        QTest::qWait(30);
        EXPECT_EQ(afterClose, 0);
    }
}

// Ctrl+P pauses and only Ctrl+P: with Shift, Alt or both beside Ctrl it is another key, which
// neither pauses nor resumes.
TEST_F(MainWindowFocused, OnlyCtrlPAlone_PausesAndResumes) {
    // Three sets of extra modifiers. For each, both states are tried: the press with the extra
    // modifiers must leave the state as it was, and plain Ctrl+P must flip it. Starting unpaused,
    // the first pass ends paused and the second ends unpaused, so each set starts where the ASSERT
    // expects.
    for (const Qt::KeyboardModifiers other :
         {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::ShiftModifier | Qt::AltModifier}) {
        for (const bool paused : {false, true}) {
            // The modifiers are shown as their integer flags.
            SCOPED_TRACE(testing::Message()
                         << "modifiers " << other.toInt() << ", paused " << paused);
            ASSERT_EQ(Form1->Paused(), paused);
            Press(Qt::Key_P, Qt::ControlModifier | other);
            EXPECT_EQ(Form1->Paused(), paused);
            Press(Qt::Key_P, Qt::ControlModifier);
            EXPECT_EQ(Form1->Paused(), !paused);
        }
    }
}

} // namespace
