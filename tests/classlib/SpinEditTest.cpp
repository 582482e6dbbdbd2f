/*
 * Tests TSpinEdit, an integer field drawn by a TSpinBox with a text field and up and down arrows.
 * The fixture puts two spin edits on a form, counts OnChange calls and beeps (through a replaced
 * beep function), and drives the box through Qt with keys, wheel notches, arrow clicks and
 * held-mouse moves. Parameterised suites cover how text reads as a value, how written values meet
 * MinValue and MaxValue, stepping, which keys and pastes are taken, what leaving the field writes,
 * and what screen readers see and may write. One test checks the digit reader against Qt's
 * character tables over every code point.
 */
#include "SpinEdit.h"

#include "Beep.h"
#include "ControlImpl.h"
#include "Form.h"
#include "FormImpl.h"
#include "Label.h"
#include "QtTestSupport.h"
#include "SpinBox.h"
#include "SpinText.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The delay field of the main window sits on a form, with a second field to move the focus to.
class SpinEditOnForm : public testing::Test {
protected:
    // Tab order 0 for edit and 1 for other, so edit takes the focus when the form shows, and Tab
    // or a click moves it to other.
    SpinEditOnForm() {
        form->SetSize(164, 299); // no frame on this platform: the client area's size
        edit->SetBounds(16, 224, 73, 22);
        edit->SetTabOrder(0);
        other->SetBounds(16, 260, 73, 22);
        other->SetTabOrder(1);
        // Counts every change of edit's text; tests reset changes after their setup, since setup
        // itself raises OnChange.
        edit->OnChange = [this](TObject* Sender) {
            EXPECT_EQ(Sender, edit);
            ++changes;
        };
        // Refusals call the beep function. Replacing it counts them without sound, and the old one
        // is kept so it can be put back.
        previousBeep = SetBeepFunction([this] { ++beeps; });
    }
    // Puts the earlier beep function back, so the next test starts with the one that was in place.
    ~SpinEditOnForm() override { SetBeepFunction(previousBeep); }

    // Max is set before Min; afterwards the default 0 reads as 20, which raises one OnChange.
    void UseDelayBounds() {
        edit->SetMaxValue(5000);
        edit->SetMinValue(20);
        edit->SetIncrement(10);
    }

    // Shows the form; the field, first in tab order, then has the keyboard focus.
    void ShowForm() {
        // Waits for the window to become active and then for the box to hold the focus, since keys
        // reach only a focused widget.
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(*form)));
        ASSERT_TRUE(WaitUntil([&] { return Box().hasFocus(); }));
    }

    // The spin box takes the keys, the wheel and the clicks on its arrows; its text field
    // shows the text.
    static TSpinBox& Box(const TSpinEdit& Spin) { return static_cast<TSpinBox&>(*WidgetOf(Spin)); }
    // The box of this fixture's edit.
    TSpinBox& Box() const { return Box(*edit); }
    QLineEdit& Field() const { return *Box().Field(); }
    // The centre of the up arrow for a positive direction, otherwise of the down arrow, in the
    // box's coordinates.
    QPoint Arrow(int Direction) const {
        return Box()
            .ArrowRect(Direction > 0 ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown)
            .center();
    }
    // A press and release at the arrow's centre: one step.
    void ClickArrow(int Direction) {
        QTest::mouseClick(&Box(), Qt::LeftButton, {}, Arrow(Direction));
    }
    // One notch of a mouse wheel over the field, up (1) or down (-1).
    void TurnWheel(int Direction) {
        // The notch is delivered at the box's centre.
        const QPoint at = Box().rect().center();
        // 120 units of angle delta are one notch in Qt's wheel convention, and the sign of
        // Direction picks up or down; the event is sent straight to the box.
        QWheelEvent wheel(at, Box().mapToGlobal(at), QPoint(), QPoint(0, 120 * Direction),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Box(), &wheel);
    }
    void MoveHeldMouse(const QPoint& To) {
        // A move with the left button reported as held, sent straight to the box, so the box sees
        // a drag without a new press.
        QMouseEvent move(QEvent::MouseMove, To, Box().mapToGlobal(To), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&Box(), &move);
    }

    // Members are initialised in declaration order, so the form exists before edit and other are
    // created on it.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr, "TForm", "");
    TSpinEdit* edit = TComponent::Create<TSpinEdit>(*form);
    TSpinEdit* other = TComponent::Create<TSpinEdit>(*form);
    int changes = 0;
    int beeps = 0;
    // The beep function in place before the test, restored by the destructor.
    std::function<void()> previousBeep;
};

// ---- reading ---------------------------------------------------------------------------

struct ReadCase {
    const char* name;

    // Prints only the row name when gtest reports a failing parameter.
    friend void PrintTo(const ReadCase& Case, std::ostream* Out) { *Out << Case.name; }
    // Text set into the field, kept exactly as given.
    std::string text;
    // The value that text reads as.
    int value;
};

class SpinEditRead : public SpinEditOnForm, public testing::WithParamInterface<ReadCase> {};

TEST_P(SpinEditRead, Text_ReadsAsItsIntegerOrMinValue) {
    UseDelayBounds();
    // SetText keeps whatever text it is given, number or not, and Value is derived from it each
    // time it is read.
    edit->SetText(GetParam().text);
    EXPECT_EQ(edit->Text(), GetParam().text);
    // With bounds 20..5000, "12a" reads as 20 and "9000" as 9000: unreadable text gives MinValue,
    // and reading clamps nothing.
    EXPECT_EQ(edit->Value(), GetParam().value);
}

// MinValue is 20 and MaxValue 5000: whatever is not a whole integer reads as 20, a run of digits
// too long for 32 bits as the limit on its side, and reading applies no bounds.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpinEditRead,
    testing::Values(
        ReadCase{"Number", "200", 200}, ReadCase{"Empty", "", 20}, ReadCase{"LoneMinus", "-", 20},
        ReadCase{"LonePlus", "+", 20}, ReadCase{"TrailingLetter", "12a", 20},
        ReadCase{"LonePoint", ".", 20}, ReadCase{"LoneComma", ",", 20},
        ReadCase{"Fraction", "1.5", 20}, ReadCase{"JustAboveIntMax", "2147483648", INT_MAX},
        ReadCase{"JustBelowIntMin", "-2147483649", INT_MIN},
        ReadCase{"ManyDigits", "99999999999999999999999", INT_MAX},
        ReadCase{"ManyDigitsNegative", "-99999999999999999999999", INT_MIN},
        // 2^64: a reading that let 64 bits wrap before clamping would see 0.
        ReadCase{"TwoToThe64", "18446744073709551616", INT_MAX},
        ReadCase{"TwoToThe64Negative", "-18446744073709551616", INT_MIN},
        ReadCase{"ManyLeadingZeros", "000000000000000000000042", 42},
        ReadCase{"NegativeBelowMin", "-5", -5}, ReadCase{"AboveMax", "9000", 9000},
        ReadCase{"LeadingSpace", " 5", 20}, ReadCase{"TrailingSpace", "5 ", 20},
        ReadCase{"DoubleSign", "--5", 20}, ReadCase{"PlusSign", "+7", 7},
        ReadCase{"LeadingZeros", "007", 7}, ReadCase{"IntMax", "2147483647", INT_MAX},
        ReadCase{"IntMin", "-2147483648", INT_MIN},
        // Decimal digits of every script, mixed or not; numerals that are no
        // decimal digits (a superscript, a fraction, a Roman numeral) read as none.
        ReadCase{"ArabicIndicDigit", "\xd9\xa5", 5},
        ReadCase{"ArabicIndic", "\xd9\xa3\xd9\xa0\xd9\xa0", 300},
        ReadCase{"Devanagari", "\xe0\xa5\xa9\xe0\xa5\xa6\xe0\xa5\xa6", 300},
        ReadCase{"ExtendedArabicIndic", "\xdb\xb4\xdb\xb0\xdb\xb0", 400},
        ReadCase{"MixedWithAscii",
                 "\xd9\xa3"
                 "0\xe0\xa5\xa6",
                 300},
        ReadCase{"SignAndArabicIndic", "-\xd9\xa5", -5},
        ReadCase{"FullwidthNines", "\xef\xbc\x99\xef\xbc\x99", 99},
        // Beyond the BMP, a digit is a surrogate pair: mathematical bold 3, 0, 0.
        ReadCase{"BoldMathematical", "\xf0\x9d\x9f\x91\xf0\x9d\x9f\x8e\xf0\x9d\x9f\x8e", 300},
        ReadCase{"ArabicIndicPastIntMax",
                 "\xd9\xa9\xd9\xa9\xd9\xa9\xd9\xa9\xd9\xa9\xd9\xa9\xd9\xa9\xd9\xa9\xd9\xa9\xd9\xa9"
                 "\xd9\xa9",
                 INT_MAX},
        ReadCase{"Superscript", "2\xc2\xb2", 20}, ReadCase{"VulgarFraction", "\xc2\xbd", 20},
        ReadCase{"RomanNumeral", "\xe2\x85\xab", 20},
        ReadCase{"ArabicDecimalSeparator", "\xd9\xa3\xd9\xab\xd9\xa5", 20}),
    [](const testing::TestParamInfo<ReadCase>& Info) { return Info.param.name; });

// ---- writing ---------------------------------------------------------------------------

struct WriteCase {
    const char* name;

    friend void PrintTo(const WriteCase& Case, std::ostream* Out) { *Out << Case.name; }
    int minValue;
    int maxValue;
    // The value passed to SetValue.
    int written;
    // Text expected both from Text() and in the widget's field.
    std::string text;
};

class SpinEditWrite : public SpinEditOnForm, public testing::WithParamInterface<WriteCase> {};

// Bounds are set before the value, so the write meets the row's bounds.
TEST_P(SpinEditWrite, Value_IsBroughtIntoTheBoundsAndShown) {
    edit->SetMinValue(GetParam().minValue);
    edit->SetMaxValue(GetParam().maxValue);
    edit->SetValue(GetParam().written);
    EXPECT_EQ(edit->Text(), GetParam().text);
    // The widget's line edit must show the same text as the control's Text.
    EXPECT_EQ(Field().text(), QString::fromStdString(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Writes, SpinEditWrite,
                         testing::Values(WriteCase{"InRange", 20, 5000, 200, "200"},
                                         WriteCase{"BelowMin", 20, 5000, 7, "20"},
                                         WriteCase{"AboveMax", 20, 5000, 9000, "5000"},
                                         WriteCase{"AtMin", 20, 5000, 20, "20"},
                                         WriteCase{"Negative", 20, 5000, -5, "20"},
                                         WriteCase{"NoBoundsNegative", 0, 0, -7, "-7"},
                                         WriteCase{"NoBoundsIntMax", 0, 0, INT_MAX, "2147483647"},
                                         WriteCase{"NoBoundsIntMin", 0, 0, INT_MIN, "-2147483648"},
                                         WriteCase{"EqualBoundsAreNoBounds", 5, 5, 100, "100"},
                                         // Crossed bounds hold every value at MinValue.
                                         WriteCase{"CrossedBoundsAbove", 50, 10, 70, "50"},
                                         WriteCase{"CrossedBoundsBetween", 50, 10, 30, "50"},
                                         WriteCase{"CrossedBoundsBelow", 50, 10, 5, "50"}),
                         [](const testing::TestParamInfo<WriteCase>& Info) {
                             return Info.param.name;
                         });

TEST_F(SpinEditOnForm, ChangingABound_BringsTheShownValueIntoTheNewBounds) {
    UseDelayBounds();
    // 4000 lies within 20..5000; lowering MaxValue to 3000 rewrites it as 3000 with one OnChange.
    edit->SetValue(4000);
    changes = 0;
    edit->SetMaxValue(3000);
    EXPECT_EQ(edit->Text(), "3000");
    // Raising MinValue to 100 leaves 3000 inside the bounds, so there is no second change.
    edit->SetMinValue(100);
    EXPECT_EQ(edit->Text(), "3000") << "still within the bounds";
    EXPECT_EQ(changes, 1);

    // 150, then MinValue 200: the value is raised to the new minimum.
    edit->SetValue(150);
    edit->SetMinValue(200);
    EXPECT_EQ(edit->Text(), "200");

    edit->SetText("1.5"); // reads as MinValue, so it lies within any new bounds
    edit->SetMinValue(300);
    EXPECT_EQ(edit->Text(), "1.5");

    // Equal bounds are no bounds: nothing to bring in.
    edit->SetText("-5");
    // MaxValue is still 3000, so MinValue 3000 makes the bounds equal and "-5" stays.
    edit->SetMinValue(3000);
    EXPECT_EQ(edit->Text(), "-5");
    // Now 3000..4000 are real bounds, and -5 is brought up to 3000.
    edit->SetMaxValue(4000);
    EXPECT_EQ(edit->Text(), "3000");
}

// ---- stepping --------------------------------------------------------------------------

// Every way to step (arrow key, arrow click, wheel notch) against every row.
enum class TStepInput { ArrowKey, ArrowClick, WheelNotch };

struct StepCase {
    const char* name;

    friend void PrintTo(const StepCase& Case, std::ostream* Out) { *Out << Case.name; }
    int minValue;
    int maxValue;
    int increment;
    // Text in the field before the step, which is read as a value first.
    std::string text;
    // Positive for up, negative for down.
    int direction;
    // Text expected after one step.
    std::string stepped;
};

class SpinEditStep : public SpinEditOnForm,
                     public testing::WithParamInterface<std::tuple<StepCase, TStepInput>> {};

TEST_P(SpinEditStep, Step_ByIncrementWithinTheBounds) {
    const auto& [step, input] = GetParam();
    edit->SetMinValue(step.minValue);
    edit->SetMaxValue(step.maxValue);
    edit->SetIncrement(step.increment);
    // The text is set last, so it stands as given even outside the bounds, as the FarBelowMin and
    // FarAboveMax rows need.
    edit->SetText(step.text);
    // Keys and clicks need the window active and the box focused.
    ShowForm();
    // Setup raised OnChange; only the step is counted.
    changes = 0;
    switch (input) {
    case TStepInput::ArrowKey:
        QTest::keyClick(&Box(), step.direction > 0 ? Qt::Key_Up : Qt::Key_Down);
        break;
    case TStepInput::ArrowClick:
        ClickArrow(step.direction);
        break;
    case TStepInput::WheelNotch:
        TurnWheel(step.direction);
        break;
    }
    EXPECT_EQ(edit->Text(), step.stepped);
    // A step that leaves the text as it was raises no OnChange.
    EXPECT_EQ(changes, step.stepped == step.text ? 0 : 1);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(Field().hasFocus()) << "typing still goes to the field";
}

// The test name is built from the row name and the input; the array follows TStepInput's order:
// ArrowKey, ArrowClick, WheelNotch.
std::string StepCaseName(const testing::TestParamInfo<std::tuple<StepCase, TStepInput>>& Info) {
    static const char* const inputs[] = {"Key", "Click", "Wheel"};
    return std::string(std::get<0>(Info.param).name) + "_" +
           inputs[static_cast<int>(std::get<1>(Info.param))];
}

// Each row runs with all three inputs. "abc" reads as 20 and steps to 30, and from -500 one step
// up lands on 20, not -490. With no bounds, 2000000000 plus 1000000000 passes INT_MAX and stops at
// 2147483647 instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Steps, SpinEditStep,
    testing::Combine(
        testing::Values(StepCase{"Up", 20, 5000, 10, "200", 1, "210"},
                        StepCase{"Down", 20, 5000, 10, "200", -1, "190"},
                        StepCase{"UpStopsAtMax", 20, 5000, 10, "4995", 1, "5000"},
                        StepCase{"DownStopsAtMin", 20, 5000, 10, "25", -1, "20"},
                        StepCase{"DownAtMinStays", 20, 5000, 10, "20", -1, "20"},
                        StepCase{"UpAtMaxStays", 20, 5000, 10, "5000", 1, "5000"},
                        StepCase{"UpFromFarBelowMinGoesToMin", 20, 5000, 10, "-500", 1, "20"},
                        StepCase{"DownFromFarAboveMaxGoesToMax", 20, 5000, 10, "90000", -1, "5000"},
                        StepCase{"UpFromNotANumberStepsFromMin", 20, 5000, 10, "abc", 1, "30"},
                        // The arrows follow the text, not the value it reads as: a text that
                        // reads as the minimum but is not its plain form still steps down to it.
                        StepCase{"DownOnEmptyShowsMin", 20, 5000, 10, "", -1, "20"},
                        StepCase{"DownOnLeadingZerosAtMinShowsMin", 20, 5000, 10, "0020", -1, "20"},
                        StepCase{"NoBoundsGoesNegative", 0, 0, 1, "0", -1, "-1"},
                        StepCase{"NoBoundsUpAtIntMaxStays", 0, 0, 1, "2147483647", 1, "2147483647"},
                        StepCase{"NoBoundsDownAtIntMinStays", 0, 0, 1, "-2147483648", -1,
                                 "-2147483648"},
                        StepCase{"NoBoundsBigIncrementStopsAtIntMax", 0, 0, 1000000000,
                                 "2000000000", 1, "2147483647"}),
        testing::Values(TStepInput::ArrowKey, TStepInput::ArrowClick, TStepInput::WheelNotch)),
    StepCaseName);

TEST_F(SpinEditOnForm, HeldArrow_RepeatsAfter400msThenEvery100ms) {
    // Steps of 1 from the default 0 with no bounds, so the value counts the steps.
    edit->SetIncrement(1);
    ShowForm();
    std::vector<qint64> steps; // milliseconds from just before the press
    QElapsedTimer held;
    // Each OnChange records the milliseconds since just before the press.
    edit->OnChange = [&](TObject*) { steps.push_back(held.elapsed()); };

    held.start();
    QTest::mousePress(&Box(), Qt::LeftButton, {}, Arrow(1));
    // A press steps once before it returns, before any timer could fire.
    ASSERT_EQ(steps.size(), 1u) << "a press steps at once";
    // Seven steps: the press and six repeats, due by 900 ms; the 3 s limit allows for a slow
    // machine.
    ASSERT_TRUE(WaitUntil([&] { return steps.size() >= 7; }, 3s));
    QTest::mouseRelease(&Box(), Qt::LeftButton, {}, Arrow(1));
    const std::size_t stepsAtRelease = steps.size();

    // The first repeat comes 400 ms after the press, the later ones every 100 ms from there:
    // none before its time, and late only by a generous margin.
    for (std::size_t i = 1; i < 7; ++i) {
        // Repeat i is due at 400 + 100 × (i − 1) ms, so 400 for the first and 900 for the sixth.
        // Each may come up to twice as late, the first by 800 ms.
        const qint64 earliest = 400 + 100 * static_cast<qint64>(i - 1);
        EXPECT_GE(steps[i], earliest) << "repeat " << i;
        EXPECT_LE(steps[i], 2 * earliest) << "repeat " << i;
    }
    EXPECT_EQ(edit->Value(), static_cast<int>(stepsAtRelease));

    // Released, it stops.
    EXPECT_FALSE(WaitUntil([&] { return steps.size() > stepsAtRelease; }, 300ms));
    // The handler refers to this test's locals; clearing it keeps any later change from reaching
    // them once they are gone.
    edit->OnChange = nullptr;
}

TEST_F(SpinEditOnForm, HeldArrow_StopsWhenThePointerSlidesOffIt) {
    edit->SetIncrement(1);
    ShowForm();
    // Held on the up arrow, with an increment of 1.
    QTest::mousePress(&Box(), Qt::LeftButton, {}, Arrow(1));
    ASSERT_TRUE(WaitUntil([&] { return edit->Value() >= 3; }, 3s)) << "it repeats while held";

    // Off the arrow, onto the text, with the button still down: no more steps, not even
    // over the other arrow or back on this one, nor on release.
    MoveHeldMouse(Field().geometry().center());
    // The value reached when the pointer left the arrow; it must stay there from here on.
    const int slidOff = edit->Value();
    EXPECT_FALSE(WaitUntil([&] { return edit->Value() != slidOff; }, 300ms));
    // Over the down arrow, then back on the up arrow, with the button still down.
    MoveHeldMouse(Arrow(-1));
    MoveHeldMouse(Arrow(1));
    EXPECT_FALSE(WaitUntil([&] { return edit->Value() != slidOff; }, 300ms));
    QTest::mouseRelease(&Box(), Qt::LeftButton, {}, Arrow(1));
    // Releasing over the arrow does not step either.
    EXPECT_EQ(edit->Value(), slidOff);

    // The next press steps again.
    ClickArrow(1);
    // A fresh click steps exactly once more.
    EXPECT_EQ(edit->Value(), slidOff + 1);
}

// ---- typing ----------------------------------------------------------------------------

struct KeyCase {
    const char* name;

    friend void PrintTo(const KeyCase& Case, std::ostream* Out) { *Out << Case.name; }
    // Receives the box, and sends the keys to it.
    std::function<void(QWidget& Field)> type;
    // Text expected after the keys, starting from "12".
    std::string text;
    // Beeps expected, one per refused key.
    int beeps;
};

class SpinEditKeys : public SpinEditOnForm, public testing::WithParamInterface<KeyCase> {};

TEST_P(SpinEditKeys, TypedKey_IsTakenOrRefusedWithOneBeep) {
    // Starts from "12" with the cursor at the end, as the LeftThenDigit row's "152" shows.
    edit->SetText("12");
    ShowForm();
    GetParam().type(Box());
    EXPECT_EQ(edit->Text(), GetParam().text);
    EXPECT_EQ(beeps, GetParam().beeps);
}

// One key click per argument, in order; an argument may be a character or a Qt::Key.
template <class... Keys>
std::function<void(QWidget&)> Type(Keys... keys) {
    return [=](QWidget& Field) { (QTest::keyClick(&Field, keys), ...); };
}

// One Ctrl+key click, as used for select all, cut and paste.
std::function<void(QWidget&)> Ctrl(char Key) {
    return [=](QWidget& Field) { QTest::keyClick(&Field, Key, Qt::ControlModifier); };
}

// Runs the given actions in order on the same widget.
template <class... Actions>
std::function<void(QWidget&)> Then(Actions... actions) {
    return [=](QWidget& Field) { (actions(Field), ...); };
}

// Digits, signs, editing keys and clipboard keys are taken without a beep; letters, space, slash,
// Return and Enter are each refused with one beep. CutAndPaste cuts "12" and pastes it twice,
// giving "1212". In LetterBetweenDigits only the x is refused, giving "1234" and one beep.
INSTANTIATE_TEST_SUITE_P(
    Keys, SpinEditKeys,
    testing::Values(KeyCase{"Digit", Type('5'), "125", 0}, KeyCase{"Plus", Type('+'), "12+", 0},
                    KeyCase{"Minus", Type('-'), "12-", 0},
                    KeyCase{"Backspace", Type(Qt::Key_Backspace), "1", 0},
                    KeyCase{"Escape", Type(Qt::Key_Escape), "12", 0},
                    KeyCase{"LeftThenDigit", Type(Qt::Key_Left, '5'), "152", 0},
                    KeyCase{"HomeThenDelete", Type(Qt::Key_Home, Qt::Key_Delete), "2", 0},
                    KeyCase{"SelectAllThenDigit", Then(Ctrl('a'), Type('7')), "7", 0},
                    KeyCase{"CutAndPaste", Then(Ctrl('a'), Ctrl('x'), Ctrl('v'), Ctrl('v')), "1212",
                            0},
                    KeyCase{"Letter", Type('a'), "12", 1},
                    KeyCase{"CapitalLetter", Type('Z'), "12", 1},
                    KeyCase{"Space", Type(' '), "12", 1}, KeyCase{"Slash", Type('/'), "12", 1},
                    KeyCase{"Return", Type(Qt::Key_Return), "12", 1},
                    KeyCase{"Enter", Type(Qt::Key_Enter), "12", 1},
                    KeyCase{"LetterBetweenDigits", Type('3', 'x', '4'), "1234", 1}),
    [](const testing::TestParamInfo<KeyCase>& Info) { return Info.param.name; });

TEST_F(SpinEditOnForm, DecimalSeparator_IsTheLocalesOne) {
    // The default locale as it was, put back at the end.
    const QLocale saved;
    ShowForm();
    // English takes '.' and refuses ','; German does the reverse.
    for (const auto& [language, separator, foreign] :
         {std::tuple{QLocale::English, '.', ','}, std::tuple{QLocale::German, ',', '.'}}) {
        QLocale::setDefault(QLocale(language));
        edit->SetText("1");
        beeps = 0;
        // The locale's separator is taken, then the other one is refused, which counts the single
        // beep.
        QTest::keyClick(&Box(), separator);
        QTest::keyClick(&Box(), foreign);
        EXPECT_EQ(edit->Text(), std::string("1") + separator);
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(edit->Value(), 0); // not an integer: MinValue
    }
    QLocale::setDefault(saved);
}

// A person's digits are those of their script, as their keyboard or input method types them:
// typed, pasted or written by a screen reader, they make the number they say in any locale, and
// once the person leaves the field it shows that number as the program writes every value.
enum class TEntry { Typed, Pasted, ScreenReader };

struct LocaleDigitsCase {
    // One row: a locale and digits entered under it.
    const char* name;

    friend void PrintTo(const LocaleDigitsCase& Case, std::ostream* Out) { *Out << Case.name; }
    // A locale name in the form QLocale takes, made the default for the test.
    const char* locale;
    // The digits entered, as UTF-8; every row's digits read as 300.
    const char* text;
};

// The destructor restores the locale, because the tests change the process-wide default.
class SpinEditLocaleDigits
    : public SpinEditOnForm,
      public testing::WithParamInterface<std::tuple<LocaleDigitsCase, TEntry>> {
protected:
    // Restores the default locale, which saved has held since the fixture was built.
    ~SpinEditLocaleDigits() override { QLocale::setDefault(saved); }
    const QLocale saved;
};

TEST_P(SpinEditLocaleDigits, DigitsOfAnyScript_MakeTheirNumber) {
    const auto& [digits, entry] = GetParam();
    QLocale::setDefault(QLocale(QString::fromLatin1(digits.locale)));
    UseDelayBounds();
    // The field holds "200", three characters, which the screen reader's replacement covers.
    edit->SetValue(200);
    ShowForm();
    changes = 0;
    const QString text = QString::fromUtf8(digits.text);
    switch (entry) {
    case TEntry::Typed:
        // Select all, so the typed digits replace "200".
        QTest::keyClick(&Box(), 'a', Qt::ControlModifier);
        // One key per character, as a keyboard of that script sends it (a character beyond the
        // BMP in one key, its two UTF-16 units together): QTest's own typing of a string knows
        // only Latin-1.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A high surrogate starts a two-unit character, which is sent as one key.
            const qsizetype units = text.at(i).isHighSurrogate() ? 2 : 1;
            const QString character = text.mid(i, units);
            // A one-unit character is its own key code; a two-unit one has no key code and travels
            // in the event's text.
            const int key = units == 1 ? text.at(i).unicode() : int(Qt::Key_unknown);
            // Skips the second unit of a pair.
            i += units - 1;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, character);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, character);
            QApplication::sendEvent(&Box(), &press);
            QApplication::sendEvent(&Box(), &release);
        }
        break;
    case TEntry::Pasted:
        QTest::keyClick(&Box(), 'a', Qt::ControlModifier);
        // The digits go through the clipboard and a Ctrl+V.
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&Box(), 'v', Qt::ControlModifier);
        break;
    case TEntry::ScreenReader: {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&Box());
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->editableTextInterface(), nullptr);
        // Replaces the three characters of "200" through the editable-text interface.
        field->editableTextInterface()->replaceText(0, 3, text);
        break;
    }
    }
    // While it has the focus, the field keeps the digits as entered and reads them as 300.
    EXPECT_EQ(edit->Text(), digits.text);
    EXPECT_EQ(edit->Value(), 300);
    EXPECT_EQ(beeps, 0);
    // At least one change, since entering character by character may raise one per character.
    EXPECT_GE(changes, 1);

    // Leaving with Tab rewrites the text as the program writes numbers.
    QTest::keyClick(&Box(), Qt::Key_Tab);
    ASSERT_TRUE(WaitUntil([&] { return Box(*other).hasFocus(); }));
    EXPECT_EQ(edit->Text(), "300");
    EXPECT_EQ(edit->Value(), 300);
}

INSTANTIATE_TEST_SUITE_P(
    Digits, SpinEditLocaleDigits,
    testing::Combine(
        testing::Values(
            LocaleDigitsCase{"EgyptianArabic", "ar_EG", "\xd9\xa3\xd9\xa0\xd9\xa0"},
            LocaleDigitsCase{"HindiDevanagari", "hi_IN", "\xe0\xa5\xa9\xe0\xa5\xa6\xe0\xa5\xa6"},
            LocaleDigitsCase{"EgyptianArabicMixedWithAscii", "ar_EG",
                             "\xd9\xa3"
                             "00"},
            LocaleDigitsCase{"HindiAscii", "hi_IN", "300"},
            LocaleDigitsCase{"EnglishDevanagari", "en_US", "\xe0\xa5\xa9\xe0\xa5\xa6\xe0\xa5\xa6"},
            LocaleDigitsCase{"PersianExtendedArabicIndic", "fa_IR", "\xdb\xb3\xdb\xb0\xdb\xb0"},
            // Beyond the BMP each digit is two UTF-16 units: mathematical bold 3, 0, 0.
            LocaleDigitsCase{"EnglishBoldMathematical", "en_US",
                             "\xf0\x9d\x9f\x91\xf0\x9d\x9f\x8e\xf0\x9d\x9f\x8e"}),
        testing::Values(TEntry::Typed, TEntry::Pasted, TEntry::ScreenReader)),
    [](const testing::TestParamInfo<std::tuple<LocaleDigitsCase, TEntry>>& Info) {
        const TEntry entry = std::get<1>(Info.param);
        return std::string(std::get<0>(Info.param).name) + (entry == TEntry::Typed ? "_Typed"
                                                            : entry == TEntry::Pasted
                                                                ? "_Pasted"
                                                                : "_ScreenReader");
    });

// The field's digits are Unicode's decimal digits, with their values, exactly as Qt's own
// character tables have them, over every code point; anything else is no digit.
TEST(SpinDigits, EveryCodePoint_IsADigitExactlyWhenQtSaysSo) {
    int digits = 0;
    // Every code point, about 1.1 million of them; surrogates are skipped because on their own
    // they are not characters.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        // One code point, as one UTF-16 unit or, beyond the BMP, two.
        const QString text = QString::fromUcs4(&c, 1);
        const std::optional<TSpinDigit> digit = ReadSpinDigit(TextView(text));
        // Qt's own tables decide what counts as a decimal digit.
        const bool isDigit = QChar::category(c) == QChar::Number_DecimalDigit;
        // ASSERT stops at the first mismatch instead of reporting every later one.
        ASSERT_EQ(digit.has_value(), isDigit) << "U+" << std::hex << std::uint32_t{c};
        if (digit) {
            ++digits;
            ASSERT_EQ(digit->value, QChar::digitValue(c)) << "U+" << std::hex << std::uint32_t{c};
            // The digit must take up the whole text, both units for a surrogate pair.
            ASSERT_EQ(digit->length, static_cast<std::size_t>(text.size()));
        }
    }
    EXPECT_GE(digits, 600) << "Unicode 14 has 66 scripts' ten digits";
    // A lone surrogate, or one cut off at the end, is no digit, nor part of one.
    for (const std::u16string& text : {std::u16string{0xD835}, std::u16string{0xDFCE},
                                       std::u16string{0xDFCE, 0xD835}, std::u16string{}}) {
        EXPECT_FALSE(ReadSpinDigit(text).has_value());
        EXPECT_FALSE(ReadSpinInteger(text).has_value());
    }
    // With "." as the second argument, a 1 followed by a high surrogate with nothing after it is
    // not accepted as text.
    EXPECT_FALSE(IsSpinText(std::u16string{u'1', 0xD835}, u"."));
}

TEST_F(SpinEditOnForm, PastedText_FollowsTheTypingRules) {
    ShowForm();
    // Each paste goes after "7" and is either taken whole and appended or refused whole with one
    // beep. "-5.5" is taken, making "7-5.5", because signs and the point are taken wherever they
    // fall, as with typed keys; "1e3" and "4 x" are refused.
    for (const auto& [pasted, taken] :
         {std::pair{"4 x", false}, std::pair{"12", true}, std::pair{"-5.5", true},
          std::pair{"+1", true}, std::pair{"1e3", false}, std::pair{"\xd9\xa5", true},
          std::pair{"\xc2\xb2", false}}) {
        SCOPED_TRACE(pasted);
        edit->SetText("7");
        beeps = 0;
        QApplication::clipboard()->setText(QString::fromUtf8(pasted));
        QTest::keyClick(&Box(), 'v', Qt::ControlModifier);
        EXPECT_EQ(edit->Text(), taken ? std::string("7") + pasted : std::string("7"));
        EXPECT_EQ(beeps, taken ? 0 : 1);
    }
}

// ---- leaving the field -----------------------------------------------------------------

struct ExitCase {
    const char* name;

    friend void PrintTo(const ExitCase& Case, std::ostream* Out) { *Out << Case.name; }
    int minValue;
    int maxValue;
    std::string text;
    // Text expected once the focus has left.
    std::string left;
    // OnChange calls that leaving should raise: 0 when the text is already the value as the
    // program writes it.
    int changes;
};

// The two ways the focus leaves the field.
enum class TLeave { Tab, ClickElsewhere };

class SpinEditExit : public SpinEditOnForm,
                     public testing::WithParamInterface<std::tuple<ExitCase, TLeave>> {};

TEST_P(SpinEditExit, LeavingTheField_ShowsTheValueInEffect) {
    const auto& [exit, leave] = GetParam();
    edit->SetMinValue(exit.minValue);
    edit->SetMaxValue(exit.maxValue);
    ShowForm();
    // Typed as a person would, where the keys allow it.
    const bool typeable = std::all_of(exit.text.begin(), exit.text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    if (typeable) {
        // Select all and delete, then type the row's text key by key.
        QTest::keyClick(&Box(), 'a', Qt::ControlModifier);
        QTest::keyClick(&Box(), Qt::Key_Backspace);
        QTest::keyClicks(&Box(), QString::fromStdString(exit.text));
    } else {
        edit->SetText(exit.text);
    }
    ASSERT_EQ(edit->Text(), exit.text);
    // Only what leaving does is counted.
    changes = 0;

    if (leave == TLeave::Tab) {
        QTest::keyClick(&Box(), Qt::Key_Tab);
    } else {
        // Clicking into the other edit's field moves the focus there.
        QTest::mouseClick(Box(*other).Field(), Qt::LeftButton);
    }
    // Leaving is judged once the other box holds the focus.
    ASSERT_TRUE(WaitUntil([&] { return Box(*other).hasFocus(); }));
    EXPECT_EQ(edit->Text(), exit.left);
    EXPECT_EQ(changes, exit.changes);
    EXPECT_EQ(beeps, 0);
}

// Leaving writes the value in effect. Under 20..5000, "+50" becomes "50", "-0" becomes "20" and
// twenty nines become 5000. With equal bounds nothing is clamped, so "-5" stays with no change and
// twenty nines stop at INT_MAX, while "1.5" still reads as MinValue, 7.
INSTANTIATE_TEST_SUITE_P(
    Exits, SpinEditExit,
    testing::Combine(
        testing::Values(
            ExitCase{"BelowMin", 20, 5000, "7", "20", 1},
            ExitCase{"AboveMax", 20, 5000, "9000", "5000", 1},
            ExitCase{"Negative", 20, 5000, "-5", "20", 1},
            ExitCase{"InRange", 20, 5000, "200", "200", 0},
            ExitCase{"Empty", 20, 5000, "", "20", 1}, ExitCase{"LonePlus", 20, 5000, "+", "20", 1},
            ExitCase{"LoneMinus", 20, 5000, "-", "20", 1},
            ExitCase{"Fraction", 20, 5000, "5.5", "20", 1},
            ExitCase{"NotANumber", 20, 5000, "abc", "20", 1},
            ExitCase{"PlusSign", 20, 5000, "+50", "50", 1},
            ExitCase{"LeadingZeros", 20, 5000, "00020", "20", 1},
            ExitCase{"MinusZero", 20, 5000, "-0", "20", 1},
            ExitCase{"TwentyNines", 20, 5000, "99999999999999999999", "5000", 1},
            ExitCase{"TwentyNinesNegative", 20, 5000, "-99999999999999999999", "20", 1},
            ExitCase{"NoBoundsWhenMinEqualsMax", 0, 0, "-5", "-5", 0},
            ExitCase{"NoBoundsTwentyNines", 0, 0, "99999999999999999999", "2147483647", 1},
            ExitCase{"NoBoundsNotANumberReadsAsMin", 7, 7, "1.5", "7", 1}),
        testing::Values(TLeave::Tab, TLeave::ClickElsewhere)),
    [](const testing::TestParamInfo<std::tuple<ExitCase, TLeave>>& Info) {
        return std::string(std::get<0>(Info.param).name) +
               (std::get<1>(Info.param) == TLeave::Tab ? "_Tab" : "_ClickElsewhere");
    });

TEST_F(SpinEditOnForm, ContextMenu_IsNotLeavingTheField) {
    UseDelayBounds();
    ShowForm();
    QTest::keyClick(&Box(), 'a', Qt::ControlModifier);
    // 9000 is above MaxValue 5000, so leaving would rewrite it; opening the menu must not.
    QTest::keyClicks(&Box(), "9000");
    ASSERT_EQ(edit->Text(), "9000");
    changes = 0;

    // The field's own menu takes the focus while it is open; the typed text stays as it is. (The
    // offscreen platform does not give the window its activation back when the menu closes, so
    // what follows the menu is not judged here.)
    bool menuSeen = false;
    std::string textWhileOpen;
    int changesWhileOpen = -1;
    // Queued to run when an event loop next spins; the check after sendEvent relies on the menu's
    // own loop running it while the menu is open.
    QTimer::singleShot(0, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menuSeen = true;
            textWhileOpen = edit->Text();
            changesWhileOpen = changes;
            // Closing the menu lets the context-menu event return.
            menu->close();
        }
    });
    // A mouse-triggered context menu at the centre of the text field, sent to the box.
    QContextMenuEvent open(QContextMenuEvent::Mouse, Field().geometry().center(),
                           Box().mapToGlobal(Field().geometry().center()));
    QApplication::sendEvent(&Box(), &open);
    ASSERT_TRUE(menuSeen) << "no context menu opened";
    EXPECT_EQ(textWhileOpen, "9000");
    EXPECT_EQ(changesWhileOpen, 0);
}

TEST_F(SpinEditOnForm, FreedWhileFocusedOutOfBounds_RaisesNothing) {
    UseDelayBounds();
    // Leaving would rewrite 9000 as 5000, as the AboveMax exit row shows; freeing the control
    // while it has the focus must raise no OnChange.
    edit->SetText("9000");
    ShowForm();
    changes = 0;
    edit->Free();
    // Nothing may use the freed control afterwards.
    edit = nullptr;
    EXPECT_EQ(changes, 0);
}

// ---- OnChange --------------------------------------------------------------------------

TEST_F(SpinEditOnForm, OnChange_FollowsEveryChangeOfTheText) {
    UseDelayBounds();
    EXPECT_EQ(edit->Text(), "20");
    EXPECT_EQ(changes, 1) << "\"0\" brought into the new bounds";
    changes = 0;
    edit->SetValue(200);
    EXPECT_EQ(changes, 1) << "written by the program";
    // Writing 200 again and setting "200" leave the text as it is, so there is no OnChange.
    edit->SetValue(200);
    edit->SetText("200");
    EXPECT_EQ(changes, 1) << "the same text is no change";

    ShowForm();
    // Backspace takes "200" to "20", one change, and "5" makes "205", another.
    QTest::keyClick(&Box(), Qt::Key_Backspace);
    QTest::keyClicks(&Box(), "5");
    EXPECT_EQ(edit->Text(), "205");
    EXPECT_EQ(changes, 3) << "typed";
    // A refused letter changes nothing.
    QTest::keyClick(&Box(), 'q');
    EXPECT_EQ(changes, 3) << "refused";

    // Three steps of 10, by key, arrow click and wheel: 205 to 215, 225, 235, one change each.
    QTest::keyClick(&Box(), Qt::Key_Up);
    ClickArrow(1);
    TurnWheel(1);
    EXPECT_EQ(edit->Text(), "235");
    EXPECT_EQ(changes, 6) << "stepped";
}

// ---- look ------------------------------------------------------------------------------

TEST_F(SpinEditOnForm, Arrows_SitAtTheRightEdgeAndLeaveRoomForTheText) {
    ShowForm();
    // The layout's size, twice it, the smallest the resizer makes, and a narrow tall window's.
    for (const auto& [width, height] :
         {std::pair{73, 22}, std::pair{146, 44}, std::pair{73, 11}, std::pair{36, 66}}) {
        edit->SetBounds(16, 100, width, height);
        const QRect bounds(0, 0, width, height);
        const QRect up = Box().ArrowRect(QStyle::SC_SpinBoxUp);
        const QRect down = Box().ArrowRect(QStyle::SC_SpinBoxDown);
        const QRect text = Field().geometry();
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        EXPECT_TRUE(bounds.contains(up) && bounds.contains(down));
        // The up arrow's right edge lies within 4 pixels of the box's right edge; a 73-wide box
        // puts it at 69 or more.
        EXPECT_GE(up.right(), width - 4) << "at the right edge";
        EXPECT_EQ(down.left(), up.left());
        EXPECT_GT(down.top(), up.top()) << "up over down";
        EXPECT_GE(up.width(), 8) << "wide enough to hit";
        // Each arrow is at least 2 pixels high, even in the 11-pixel box.
        EXPECT_GE(std::min(up.height(), down.height()), 2);
        EXPECT_LT(text.right(), up.left()) << "the arrows do not cover the text";
        // The text is at least half as wide as what the arrows leave: for a 73-wide box with
        // arrows, say, 13 wide, that is 30 pixels.
        EXPECT_GE(text.width() * 2, width - up.width()) << "the text keeps most of the rest";
    }
}

TEST_F(SpinEditOnForm, ControlsFont_ReachesTheTextField) {
    edit->Font().SetSize(16);
    // 16 points at 96 pixels per inch is 16 × 96 / 72 = 21.3 pixels, shown as 21.
    EXPECT_EQ(Field().font().pixelSize(), 21);
    // other sets no font of its own, so the form's 8 points reach its field: 8 × 96 / 72 = 10.7,
    // shown as 11.
    form->Font().SetSize(8);
    EXPECT_EQ(Box(*other).Field()->font().pixelSize(), 11);
}

// ---- screen readers -------------------------------------------------------------------

class SpinEditScreenReader : public SpinEditOnForm {
protected:
    SpinEditScreenReader() {
        UseDelayBounds();
        edit->SetValue(200);
        caption->SetCaption("Delay (ms):");
        // The label's FocusControl is what gives the field its accessible name.
        caption->SetFocusControl(edit);
        // Setup changes are not counted.
        changes = 0;
    }

    QAccessibleInterface& Field() const {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&Box());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(field, nullptr);
        return *field;
    }
    QAccessibleValueInterface& Value() const {
        QAccessibleValueInterface* value = Field().valueInterface();
        EXPECT_NE(value, nullptr);
        return *value;
    }

    // Made on the same form, after the base fixture's members.
    TLabel* caption = TComponent::Create<TLabel>(*form);
};

TEST_F(SpinEditScreenReader, Field_IsASpinButtonNamedByItsCaptionWithItsValueAndBounds) {
    EXPECT_EQ(Field().role(), QAccessible::SpinBox);
    EXPECT_EQ(Field().text(QAccessible::Name), QString("Delay (ms):"));
    EXPECT_EQ(Field().text(QAccessible::Value), QString("200"));
    ASSERT_NE(Field().textInterface(), nullptr);
    EXPECT_EQ(Field().textInterface()->text(0, Field().textInterface()->characterCount()),
              QString("200"));
    // The value interface reports the value, both bounds and Increment as its step.
    EXPECT_EQ(Value().currentValue().toInt(), 200);
    EXPECT_EQ(Value().minimumValue().toInt(), 20);
    EXPECT_EQ(Value().maximumValue().toInt(), 5000);
    EXPECT_EQ(Value().minimumStepSize().toInt(), 10);

    // The value is the one in effect, also while a typed number lies out of range.
    edit->SetText("5");
    // A typed 5 lies below MinValue 20 yet is reported as 5: the value in effect is the reading of
    // the text, not a clamped one.
    EXPECT_EQ(Value().currentValue().toInt(), 5);
    edit->SetText("5.5");
    // Text that is not an integer reads as MinValue.
    EXPECT_EQ(Value().currentValue().toInt(), 20);

    // Equal bounds are no bounds: the whole integer range.
    edit->SetMinValue(0);
    edit->SetMaxValue(0);
    // With equal bounds, the reported range is the whole int range.
    EXPECT_EQ(Value().minimumValue().toInt(), INT_MIN);
    EXPECT_EQ(Value().maximumValue().toInt(), INT_MAX);
}

TEST_F(SpinEditScreenReader, ValueSetByTheScreenReader_IsWrittenWithinTheBounds) {
    // A value within the bounds is written as it is, with one OnChange.
    Value().setCurrentValue(500);
    EXPECT_EQ(edit->Text(), "500");
    EXPECT_EQ(changes, 1);
    // 9000 and 7 are clamped to 5000 and 20, one change each.
    Value().setCurrentValue(9000);
    EXPECT_EQ(edit->Text(), "5000");
    Value().setCurrentValue(7);
    EXPECT_EQ(edit->Text(), "20");
    EXPECT_EQ(changes, 3);
}

// A screen reader writes a double: whatever it is, it lands where the nearest integer within the
// int range would, as the program writes it, and NaN writes nothing.
struct AccessibleWriteCase {
    const char* name;

    friend void PrintTo(const AccessibleWriteCase& Case, std::ostream* Out) { *Out << Case.name; }
    int minValue;
    int maxValue;
    QVariant written;
    std::string text;
};

class SpinEditAccessibleWrite : public SpinEditScreenReader,
                                public testing::WithParamInterface<AccessibleWriteCase> {};

TEST_P(SpinEditAccessibleWrite, Value_ConvertsWithSaturationThenGoesThroughTheBounds) {
    edit->SetMinValue(GetParam().minValue);
    edit->SetMaxValue(GetParam().maxValue);
    // Starts at 200 under the row's bounds, so a write that changes nothing leaves "200".
    edit->SetValue(200);
    changes = 0;
    Value().setCurrentValue(GetParam().written);
    EXPECT_EQ(edit->Text(), GetParam().text);
    // Only a write that changes the text raises OnChange.
    EXPECT_EQ(changes, GetParam().text == "200" ? 0 : 1);
    // The interface reads back the same value the control holds.
    EXPECT_EQ(Value().currentValue().toDouble(), edit->Value()) << "read back as written";
}

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Doubles round to the nearest integer with halves away from zero (300.5 to 301, -7.5 to -8),
// saturate at the int range (2147483648.0 to INT_MAX), and then meet the bounds. NaN and text that
// is not a number leave "200", while text holding a number is taken.
INSTANTIATE_TEST_SUITE_P(
    Writes, SpinEditAccessibleWrite,
    testing::Values(
        AccessibleWriteCase{"FarAboveTheIntRange", 20, 5000, 1e12, "5000"},
        AccessibleWriteCase{"FarBelowTheIntRange", 20, 5000, -1e12, "20"},
        AccessibleWriteCase{"PlusInfinity", 20, 5000, Infinity, "5000"},
        AccessibleWriteCase{"MinusInfinity", 20, 5000, -Infinity, "20"},
        AccessibleWriteCase{"NaN", 20, 5000, std::numeric_limits<double>::quiet_NaN(), "200"},
        AccessibleWriteCase{"TwoToThe31", 20, 5000, 2147483648.0, "5000"},
        AccessibleWriteCase{"BelowIntMin", 20, 5000, -2147483649.0, "20"},
        AccessibleWriteCase{"LargestDouble", 20, 5000, std::numeric_limits<double>::max(), "5000"},
        AccessibleWriteCase{"FractionRoundsDown", 20, 5000, 300.4, "300"},
        AccessibleWriteCase{"FractionRoundsUp", 20, 5000, 300.6, "301"},
        AccessibleWriteCase{"HalfRoundsAwayFromZero", 20, 5000, 300.5, "301"},
        AccessibleWriteCase{"FractionJustBelowMinRoundsToMin", 20, 5000, 19.6, "20"},
        AccessibleWriteCase{"FractionBelowMinGoesToMin", 20, 5000, 19.4, "20"},
        AccessibleWriteCase{"FractionJustAboveMaxRoundsToMax", 20, 5000, 5000.4, "5000"},
        AccessibleWriteCase{"FractionAboveMaxGoesToMax", 20, 5000, 5000.6, "5000"},
        AccessibleWriteCase{"WholeNumberAsInteger", 20, 5000, 500, "500"},
        AccessibleWriteCase{"NumberAsText", 20, 5000, QString("700"), "700"},
        AccessibleWriteCase{"NotANumberAsText", 20, 5000, QString("abc"), "200"},
        AccessibleWriteCase{"NoBoundsTwoToThe31", 0, 0, 2147483648.0, "2147483647"},
        AccessibleWriteCase{"NoBoundsPlusInfinity", 0, 0, Infinity, "2147483647"},
        AccessibleWriteCase{"NoBoundsMinusInfinity", 0, 0, -Infinity, "-2147483648"},
        AccessibleWriteCase{"NoBoundsIntMinExactly", 0, 0, -2147483648.0, "-2147483648"},
        AccessibleWriteCase{"NoBoundsFractionNearIntMax", 0, 0, 2147483646.4, "2147483646"},
        AccessibleWriteCase{"NoBoundsNegativeHalf", 0, 0, -7.5, "-8"}),
    [](const testing::TestParamInfo<AccessibleWriteCase>& Info) { return Info.param.name; });

// Text a screen reader sets, inserts or deletes through the editable-text interface follows the
// typing rules, as pasted text does: taken whole, or refused whole with one beep and no OnChange.
struct AccessibleTextCase {
    const char* name;

    friend void PrintTo(const AccessibleTextCase& Case, std::ostream* Out) { *Out << Case.name; }
    // An edit made through the editable-text interface.
    std::function<void(QAccessibleEditableTextInterface&)> edit;
    // Text expected afterwards; "200", the starting text, means the edit was refused.
    std::string text;
};

class SpinEditAccessibleText : public SpinEditScreenReader,
                               public testing::WithParamInterface<AccessibleTextCase> {};

TEST_P(SpinEditAccessibleText, EditedText_FollowsTheTypingRules) {
    ShowForm();
    QAccessibleEditableTextInterface* editable = Field().editableTextInterface();
    ASSERT_NE(editable, nullptr);
    GetParam().edit(*editable);
    // A row that expects "200" counts as a refusal, so every taken row must change the text.
    const bool taken = GetParam().text != "200";
    EXPECT_EQ(edit->Text(), GetParam().text);
    EXPECT_EQ(changes, taken ? 1 : 0);
    EXPECT_EQ(beeps, taken ? 0 : 1);
    EXPECT_EQ(Field().textInterface()->text(0, Field().textInterface()->characterCount()),
              QString::fromStdString(GetParam().text))
        << "the screen reader reads what the field shows";

    // The field goes on as before: typing and leaving it.
    QTest::keyClick(&Box(), '0');
    EXPECT_EQ(edit->Text(), GetParam().text + "0");
}

// Replaces characters Start to End of the field's text with Text, given as UTF-8.
std::function<void(QAccessibleEditableTextInterface&)> Replace(int Start, int End,
                                                               const char* Text) {
    return [=](QAccessibleEditableTextInterface& Editable) {
        Editable.replaceText(Start, End, QString::fromUtf8(Text));
    };
}
// Inserts Text, given as UTF-8, at character Offset.
std::function<void(QAccessibleEditableTextInterface&)> Insert(int Offset, const char* Text) {
    return [=](QAccessibleEditableTextInterface& Editable) {
        Editable.insertText(Offset, QString::fromUtf8(Text));
    };
}

// The field holds "200".
INSTANTIATE_TEST_SUITE_P(
    Edits, SpinEditAccessibleText,
    testing::Values(AccessibleTextCase{"AllReplacedByLetters", Replace(0, 3, "abc"), "200"},
                    AccessibleTextCase{"LetterInserted", Insert(3, "x"), "200"},
                    AccessibleTextCase{"SpaceInserted", Insert(1, " "), "200"},
                    AccessibleTextCase{"Exponent", Replace(0, 3, "1e3"), "200"},
                    AccessibleTextCase{"ArabicIndicDigit", Replace(0, 3, "\xd9\xa5"), "\xd9\xa5"},
                    AccessibleTextCase{"Superscript", Replace(0, 3, "\xc2\xb2"), "200"},
                    AccessibleTextCase{"AllReplacedByDigits", Replace(0, 3, "500"), "500"},
                    AccessibleTextCase{"DigitInserted", Insert(3, "5"), "2005"},
                    AccessibleTextCase{"SignAndPoint", Replace(0, 3, "-5.5"), "-5.5"},
                    AccessibleTextCase{"PlusInserted", Insert(0, "+"), "+200"},
                    AccessibleTextCase{"Deleted",
                                       [](QAccessibleEditableTextInterface& Editable) {
                                           // Deletes the first character, turning "200" into "00".
                                           Editable.deleteText(0, 1);
                                       },
                                       "00"}),
    [](const testing::TestParamInfo<AccessibleTextCase>& Info) { return Info.param.name; });

TEST_F(SpinEditScreenReader, Window_HasNoUnnamedButton) {
    // A depth-first walk over the accessible tree from the form's window, with the vector serving
    // as a stack.
    std::vector<QAccessibleInterface*> pending{
        QAccessible::queryAccessibleInterface(WidgetOf(*form))};
    int visited = 0;
    while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        ASSERT_NE(node, nullptr);
        ++visited;
        // Both button roles must carry a name, which covers the spin box's arrows if they appear
        // as buttons.
        if (node->role() == QAccessible::Button || node->role() == QAccessible::PushButton) {
            EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << "an unnamed button";
        }
        for (int i = 0; i < node->childCount(); ++i) {
            pending.push_back(node->child(i));
        }
    }
    EXPECT_GE(visited, 4) << "the window, its two fields and the caption";
}

// Whatever the bounds, a screen reader is told of a range that holds every value the field can
// take: crossed bounds hold every value at MinValue, so both ends are MinValue.
TEST_F(SpinEditScreenReader, Bounds_HoldEveryValueTheFieldCanTake) {
    struct TBounds {
        int minValue;
        int maxValue;
    };
    for (const TBounds bounds :
         {TBounds{20, 5000}, TBounds{50, 10}, TBounds{-5, -70}, TBounds{0, 0}, TBounds{7, 7}}) {
        SCOPED_TRACE(testing::Message() << bounds.minValue << ".." << bounds.maxValue);
        edit->SetMinValue(bounds.minValue);
        edit->SetMaxValue(bounds.maxValue);
        const int minimum = Value().minimumValue().toInt();
        const int maximum = Value().maximumValue().toInt();
        // Crossed bounds, such as 50..10 or -5..-70, report MinValue at both ends.
        if (bounds.minValue > bounds.maxValue) {
            EXPECT_EQ(minimum, bounds.minValue);
            EXPECT_EQ(maximum, bounds.minValue);
        }
        // Whatever is written, from far below to far above, must read back within the reported
        // range; with -5..-70, every write reads back as -5.
        for (const double written : {-1e6, -60.0, 0.0, 8.0, 30.0, 700.0, 1e6}) {
            Value().setCurrentValue(written);
            const int value = Value().currentValue().toInt();
            EXPECT_LE(minimum, value) << "written " << written;
            EXPECT_GE(maximum, value) << "written " << written;
        }
    }
}

// A text the rules refuse puts back the text as it was just before, typed or not, and raises
// nothing: not the one the program last wrote.
TEST_F(SpinEditScreenReader, RefusedText_AfterTyping_PutsBackTheTypedText) {
    ShowForm();
    // Typing 5 after "200" makes "2005", a text the program never wrote.
    QTest::keyClick(&Box(), '5');
    ASSERT_EQ(edit->Text(), "2005");
    changes = 0;
    beeps = 0;
    QAccessibleEditableTextInterface* editable = Field().editableTextInterface();
    ASSERT_NE(editable, nullptr);
    // The text is refused, so the field goes back to "2005", the text just before, not to "200".
    editable->replaceText(0, 4, QStringLiteral("abc"));
    EXPECT_EQ(edit->Text(), "2005");
    EXPECT_EQ(Field().textInterface()->text(0, Field().textInterface()->characterCount()),
              QString("2005"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(beeps, 1);
}

} // namespace
