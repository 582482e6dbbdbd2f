#include "SpinEdit.h"

#include "Beep.h"
#include "ControlImpl.h"
#include "Form.h"
#include "FormImpl.h"
#include "Layout.h"
#include "QtTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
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
    SpinEditOnForm() {
        form->SetClientWidth(164);
        form->SetClientHeight(299);
        edit->SetBounds(16, 224, 73, 22);
        edit->SetTabOrder(0);
        other->SetBounds(16, 260, 73, 22);
        other->SetTabOrder(1);
        edit->OnChange = [this](TObject* Sender) {
            EXPECT_EQ(Sender, edit);
            ++changes;
        };
        previousBeep = SetBeepFunction([this] { ++beeps; });
    }
    ~SpinEditOnForm() override { SetBeepFunction(previousBeep); }

    void UseDelayBounds() {
        edit->SetMaxValue(5000);
        edit->SetMinValue(20);
        edit->SetIncrement(10);
    }

    // Shows the form; the field, first in tab order, then has the keyboard focus.
    void ShowForm() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->Impl().Widget()));
        ASSERT_TRUE(WaitUntil([&] { return Field().hasFocus(); }));
    }

    static QLineEdit& Field(const TSpinEdit& Spin) {
        auto* field = Spin.Impl().Widget()->findChild<QLineEdit*>();
        EXPECT_NE(field, nullptr);
        return *field;
    }
    QLineEdit& Field() const { return Field(*edit); }
    QAbstractButton& Button(const char* Name) const {
        auto* button = edit->Impl().Widget()->findChild<QAbstractButton*>(Name);
        EXPECT_NE(button, nullptr) << Name;
        return *button;
    }
    QAbstractButton& Up() const { return Button("UpButton"); }
    QAbstractButton& Down() const { return Button("DownButton"); }

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr, "TForm", "");
    TSpinEdit* edit = TComponent::Create<TSpinEdit>(*form);
    TSpinEdit* other = TComponent::Create<TSpinEdit>(*form);
    int changes = 0;
    int beeps = 0;
    std::function<void()> previousBeep;
};

// ---- reading ---------------------------------------------------------------------------

struct ReadCase {
    const char* name;

    friend void PrintTo(const ReadCase& Case, std::ostream* Out) { *Out << Case.name; }
    std::string text;
    int value;
};

class SpinEditRead : public SpinEditOnForm, public testing::WithParamInterface<ReadCase> {};

TEST_P(SpinEditRead, Text_ReadsAsItsIntegerOrMinValue) {
    UseDelayBounds();
    edit->SetText(GetParam().text);
    EXPECT_EQ(edit->Text(), GetParam().text);
    EXPECT_EQ(edit->Value(), GetParam().value);
}

// MinValue is 20 and MaxValue 5000: whatever is not a whole integer reads as 20, a run of digits
// too long for 32 bits as the limit on its side, and reading applies no bounds.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpinEditRead,
    testing::Values(ReadCase{"Number", "200", 200}, ReadCase{"Empty", "", 20},
                    ReadCase{"LoneMinus", "-", 20}, ReadCase{"LonePlus", "+", 20},
                    ReadCase{"TrailingLetter", "12a", 20}, ReadCase{"LonePoint", ".", 20},
                    ReadCase{"LoneComma", ",", 20}, ReadCase{"Fraction", "1.5", 20},
                    ReadCase{"JustAboveIntMax", "2147483648", INT_MAX},
                    ReadCase{"JustBelowIntMin", "-2147483649", INT_MIN},
                    ReadCase{"ManyDigits", "99999999999999999999999", INT_MAX},
                    ReadCase{"ManyDigitsNegative", "-99999999999999999999999", INT_MIN},
                    ReadCase{"ManyLeadingZeros", "000000000000000000000042", 42},
                    ReadCase{"NegativeBelowMin", "-5", -5}, ReadCase{"AboveMax", "9000", 9000},
                    ReadCase{"LeadingSpace", " 5", 20}, ReadCase{"TrailingSpace", "5 ", 20},
                    ReadCase{"DoubleSign", "--5", 20}, ReadCase{"PlusSign", "+7", 7},
                    ReadCase{"LeadingZeros", "007", 7}, ReadCase{"IntMax", "2147483647", INT_MAX},
                    ReadCase{"IntMin", "-2147483648", INT_MIN},
                    ReadCase{"ArabicIndicDigit", "\xd9\xa5", 20}),
    [](const testing::TestParamInfo<ReadCase>& Info) { return Info.param.name; });

// ---- writing ---------------------------------------------------------------------------

struct WriteCase {
    const char* name;

    friend void PrintTo(const WriteCase& Case, std::ostream* Out) { *Out << Case.name; }
    int minValue;
    int maxValue;
    int written;
    std::string text;
};

class SpinEditWrite : public SpinEditOnForm, public testing::WithParamInterface<WriteCase> {};

TEST_P(SpinEditWrite, Value_IsBroughtIntoTheBoundsAndShown) {
    edit->SetMinValue(GetParam().minValue);
    edit->SetMaxValue(GetParam().maxValue);
    edit->SetValue(GetParam().written);
    EXPECT_EQ(edit->Text(), GetParam().text);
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
                                         WriteCase{"EqualBoundsAreNoBounds", 5, 5, 100, "100"}),
                         [](const testing::TestParamInfo<WriteCase>& Info) {
                             return Info.param.name;
                         });

TEST_F(SpinEditOnForm, ChangingABound_BringsTheShownValueIntoTheNewBounds) {
    UseDelayBounds();
    edit->SetValue(4000);
    changes = 0;
    edit->SetMaxValue(3000);
    EXPECT_EQ(edit->Text(), "3000");
    edit->SetMinValue(100);
    EXPECT_EQ(edit->Text(), "3000") << "still within the bounds";
    EXPECT_EQ(changes, 1);

    edit->SetValue(150);
    edit->SetMinValue(200);
    EXPECT_EQ(edit->Text(), "200");

    edit->SetText("1.5"); // reads as MinValue, so it lies within any new bounds
    edit->SetMinValue(300);
    EXPECT_EQ(edit->Text(), "1.5");

    // Equal bounds are no bounds: nothing to bring in.
    edit->SetText("-5");
    edit->SetMinValue(3000);
    EXPECT_EQ(edit->Text(), "-5");
    edit->SetMaxValue(4000);
    EXPECT_EQ(edit->Text(), "3000");
}

// ---- stepping --------------------------------------------------------------------------

TEST_F(SpinEditOnForm, ArrowButtonClicks_StepByIncrementWithinTheBounds) {
    UseDelayBounds();
    edit->SetValue(200);
    ShowForm();
    changes = 0;

    QTest::mouseClick(&Up(), Qt::LeftButton);
    EXPECT_EQ(edit->Value(), 210);
    EXPECT_EQ(changes, 1);

    QTest::mouseClick(&Down(), Qt::LeftButton);
    QTest::mouseClick(&Down(), Qt::LeftButton);
    EXPECT_EQ(edit->Value(), 190);

    edit->SetValue(20);
    changes = 0;
    QTest::mouseClick(&Down(), Qt::LeftButton);
    EXPECT_EQ(edit->Text(), "20");
    EXPECT_EQ(changes, 0); // the text did not change

    edit->SetValue(4995);
    QTest::mouseClick(&Up(), Qt::LeftButton);
    EXPECT_EQ(edit->Value(), 5000);

    // The buttons take no focus: typing still goes to the field.
    EXPECT_TRUE(Field().hasFocus());
}

struct StepCase {
    const char* name;

    friend void PrintTo(const StepCase& Case, std::ostream* Out) { *Out << Case.name; }
    int minValue;
    int maxValue;
    int increment;
    std::string text;
    Qt::Key key;
    std::string stepped;
};

class SpinEditStep : public SpinEditOnForm, public testing::WithParamInterface<StepCase> {};

TEST_P(SpinEditStep, ArrowKey_StepsByIncrementWithinTheBounds) {
    edit->SetMinValue(GetParam().minValue);
    edit->SetMaxValue(GetParam().maxValue);
    edit->SetIncrement(GetParam().increment);
    edit->SetText(GetParam().text);
    ShowForm();
    QTest::keyClick(&Field(), GetParam().key);
    EXPECT_EQ(edit->Text(), GetParam().stepped);
    EXPECT_EQ(beeps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SpinEditStep,
    testing::Values(
        StepCase{"Up", 20, 5000, 10, "200", Qt::Key_Up, "210"},
        StepCase{"Down", 20, 5000, 10, "200", Qt::Key_Down, "190"},
        StepCase{"UpStopsAtMax", 20, 5000, 10, "4995", Qt::Key_Up, "5000"},
        StepCase{"DownStopsAtMin", 20, 5000, 10, "25", Qt::Key_Down, "20"},
        StepCase{"DownAtMinStays", 20, 5000, 10, "20", Qt::Key_Down, "20"},
        StepCase{"UpFromFarBelowMinGoesToMin", 20, 5000, 10, "-500", Qt::Key_Up, "20"},
        StepCase{"UpFromNotANumberStepsFromMin", 20, 5000, 10, "abc", Qt::Key_Up, "30"},
        StepCase{"NoBoundsGoesNegative", 0, 0, 1, "0", Qt::Key_Down, "-1"},
        StepCase{"NoBoundsUpAtIntMaxStays", 0, 0, 1, "2147483647", Qt::Key_Up, "2147483647"},
        StepCase{"NoBoundsDownAtIntMinStays", 0, 0, 1, "-2147483648", Qt::Key_Down, "-2147483648"},
        StepCase{"NoBoundsBigIncrementStopsAtIntMax", 0, 0, 1000000000, "2000000000", Qt::Key_Up,
                 "2147483647"}),
    [](const testing::TestParamInfo<StepCase>& Info) { return Info.param.name; });

TEST_F(SpinEditOnForm, HeldButton_RepeatsAfter400msThenEvery100ms) {
    edit->SetIncrement(1);
    ShowForm();
    std::vector<qint64> steps; // milliseconds from just before the press
    QElapsedTimer held;
    edit->OnChange = [&](TObject*) { steps.push_back(held.elapsed()); };

    held.start();
    QTest::mousePress(&Up(), Qt::LeftButton);
    ASSERT_EQ(steps.size(), 1u) << "a press steps at once";
    ASSERT_TRUE(WaitUntil([&] { return steps.size() >= 7; }, 3s));
    QTest::mouseRelease(&Up(), Qt::LeftButton);
    const std::size_t stepsAtRelease = steps.size();

    // The first repeat comes 400 ms after the press, the later ones every 100 ms from there:
    // none before its time, and late only by a generous margin.
    for (std::size_t i = 1; i < 7; ++i) {
        const qint64 earliest = 400 + 100 * static_cast<qint64>(i - 1);
        EXPECT_GE(steps[i], earliest) << "repeat " << i;
        EXPECT_LE(steps[i], 2 * earliest) << "repeat " << i;
    }
    EXPECT_EQ(edit->Value(), static_cast<int>(stepsAtRelease));

    // Released, it stops.
    EXPECT_FALSE(WaitUntil([&] { return steps.size() > stepsAtRelease; }, 300ms));
    edit->OnChange = nullptr;
}

// ---- typing ----------------------------------------------------------------------------

struct KeyCase {
    const char* name;

    friend void PrintTo(const KeyCase& Case, std::ostream* Out) { *Out << Case.name; }
    std::function<void(QWidget& Field)> type;
    std::string text;
    int beeps;
};

class SpinEditKeys : public SpinEditOnForm, public testing::WithParamInterface<KeyCase> {};

TEST_P(SpinEditKeys, TypedKey_IsTakenOrRefusedWithOneBeep) {
    edit->SetText("12");
    ShowForm();
    GetParam().type(Field());
    EXPECT_EQ(edit->Text(), GetParam().text);
    EXPECT_EQ(beeps, GetParam().beeps);
}

template <class... Keys>
std::function<void(QWidget&)> Type(Keys... keys) {
    return [=](QWidget& Field) { (QTest::keyClick(&Field, keys), ...); };
}

std::function<void(QWidget&)> Ctrl(char Key) {
    return [=](QWidget& Field) { QTest::keyClick(&Field, Key, Qt::ControlModifier); };
}

template <class... Actions>
std::function<void(QWidget&)> Then(Actions... actions) {
    return [=](QWidget& Field) { (actions(Field), ...); };
}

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
    const QLocale saved;
    ShowForm();
    for (const auto& [language, separator, foreign] :
         {std::tuple{QLocale::English, '.', ','}, std::tuple{QLocale::German, ',', '.'}}) {
        QLocale::setDefault(QLocale(language));
        edit->SetText("1");
        beeps = 0;
        QTest::keyClick(&Field(), separator);
        QTest::keyClick(&Field(), foreign);
        EXPECT_EQ(edit->Text(), std::string("1") + separator);
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(edit->Value(), 0); // not an integer: MinValue
    }
    QLocale::setDefault(saved);
}

TEST_F(SpinEditOnForm, PastedText_IsNotFiltered) {
    UseDelayBounds();
    edit->SetText("");
    ShowForm();
    QApplication::clipboard()->setText("4 x");
    QTest::keyClick(&Field(), 'v', Qt::ControlModifier);
    EXPECT_EQ(edit->Text(), "4 x");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(edit->Value(), 20);
}

// ---- leaving the field -----------------------------------------------------------------

struct ExitCase {
    const char* name;

    friend void PrintTo(const ExitCase& Case, std::ostream* Out) { *Out << Case.name; }
    int minValue;
    int maxValue;
    std::string text;
    std::string left;
    int changes;
};

class SpinEditExit : public SpinEditOnForm, public testing::WithParamInterface<ExitCase> {};

TEST_P(SpinEditExit, LeavingTheField_ShowsTheValueInEffect) {
    edit->SetMinValue(GetParam().minValue);
    edit->SetMaxValue(GetParam().maxValue);
    edit->SetText(GetParam().text);
    ShowForm();
    changes = 0;

    QTest::keyClick(&Field(), Qt::Key_Tab);
    ASSERT_TRUE(WaitUntil([&] { return Field(*other).hasFocus(); }));
    EXPECT_EQ(edit->Text(), GetParam().left);
    EXPECT_EQ(changes, GetParam().changes);
    EXPECT_EQ(beeps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, SpinEditExit,
    testing::Values(ExitCase{"BelowMin", 20, 5000, "7", "20", 1},
                    ExitCase{"AboveMax", 20, 5000, "9000", "5000", 1},
                    ExitCase{"Negative", 20, 5000, "-5", "20", 1},
                    ExitCase{"InRange", 20, 5000, "200", "200", 0},
                    ExitCase{"Empty", 20, 5000, "", "20", 1},
                    ExitCase{"LonePlus", 20, 5000, "+", "20", 1},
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
    [](const testing::TestParamInfo<ExitCase>& Info) { return Info.param.name; });

TEST_F(SpinEditOnForm, FreedWhileFocusedOutOfBounds_RaisesNothing) {
    UseDelayBounds();
    edit->SetText("9000");
    ShowForm();
    changes = 0;
    edit->Free();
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
    edit->SetValue(200);
    edit->SetText("200");
    EXPECT_EQ(changes, 1) << "the same text is no change";

    ShowForm();
    QTest::keyClick(&Field(), Qt::Key_Backspace);
    QTest::keyClicks(&Field(), "5");
    EXPECT_EQ(edit->Text(), "205");
    EXPECT_EQ(changes, 3) << "typed";
    QTest::keyClick(&Field(), 'q');
    EXPECT_EQ(changes, 3) << "refused";

    QTest::keyClick(&Field(), Qt::Key_Up);
    QTest::mouseClick(&Up(), Qt::LeftButton);
    EXPECT_EQ(edit->Text(), "225");
    EXPECT_EQ(changes, 5) << "stepped";
}

// ---- look ------------------------------------------------------------------------------

TEST_F(SpinEditOnForm, ArrowButtons_SitAtTheRightEdgeAndScaleWithTheField) {
    ShowForm();
    for (const auto& [width, height] : {std::pair{73, 22}, std::pair{146, 44}, std::pair{50, 15}}) {
        edit->SetBounds(16, 100, width, height);
        const QRect bounds(0, 0, width, height);
        const QRect up = Up().geometry();
        const QRect down = Down().geometry();
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        EXPECT_TRUE(bounds.contains(up) && bounds.contains(down));
        EXPECT_GE(up.right(), width - 4) << "at the right edge";
        EXPECT_EQ(down.left(), up.left());
        EXPECT_EQ(down.width(), up.width());
        EXPECT_EQ(down.top(), up.bottom() + 1) << "up right over down";
        EXPECT_GE(up.height() + down.height(), height - 6);
        EXPECT_LE(std::abs(up.height() - down.height()), 1);
        EXPECT_GE(up.width() * 10, height * 6);
        EXPECT_LE(up.width() * 10, height * 8);
        EXPECT_EQ(Field().geometry(), bounds);
    }
}

TEST_F(SpinEditOnForm, ControlsFont_ReachesTheTextField) {
    edit->Font().SetSize(16);
    EXPECT_EQ(Field().font().pixelSize(), 21);
    form->Font().SetSize(8);
    EXPECT_EQ(Field(*other).font().pixelSize(), 11);
}

// ---- layout description ----------------------------------------------------------------

TEST_F(SpinEditOnForm, LayoutReader_KnowsTheClassAndItsProperties) {
    const TClassInfo* info = FindClass("TSpinEdit");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->Create);
    auto* created = dynamic_cast<TSpinEdit*>(form->InsertComponent(info->Create(form.get())));
    ASSERT_NE(created, nullptr);

    for (const auto& [property, value] :
         {std::pair{"MaxValue", 5000}, std::pair{"MinValue", 20}, std::pair{"Increment", 10},
          std::pair{"Value", 7}, std::pair{"Left", 16}}) {
        const TPropertySetter* setter = FindProperty("TSpinEdit", property);
        ASSERT_NE(setter, nullptr) << property;
        (*setter)(*created, TLayoutValue::Integer(value), *form);
    }
    EXPECT_EQ(created->MaxValue(), 5000);
    EXPECT_EQ(created->MinValue(), 20);
    EXPECT_EQ(created->Increment(), 10);
    EXPECT_EQ(created->Text(), "20");
    EXPECT_EQ(created->Left(), 16);
    EXPECT_NE(FindProperty("TSpinEdit", "OnChange"), nullptr);
}

} // namespace
