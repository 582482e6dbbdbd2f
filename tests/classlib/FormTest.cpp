#include "Form.h"

#include "Beep.h"
#include "ControlImpl.h"
#include "Exception.h"
#include "FormImpl.h"
#include "Label.h"
#include "QtTestSupport.h"
#include "SpinEdit.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

class FormTest : public testing::Test {};

// Each logs its destruction: a non-visual component and a label.
class TLoggingComponent : public TComponent {
public:
    TLoggingComponent(TOwner AOwner, std::vector<std::string>* ALog)
        : TComponent(AOwner), log_(ALog) {}
    ~TLoggingComponent() override { log_->push_back("probe"); }

private:
    std::vector<std::string>* log_;
};

class TLoggingLabel : public TLabel {
public:
    TLoggingLabel(TOwner AOwner, std::vector<std::string>* ALog) : TLabel(AOwner), log_(ALog) {}
    ~TLoggingLabel() override { log_->push_back("label"); }

private:
    std::vector<std::string>* log_;
};

// Controls too are held only by the owner they were made for.
static_assert(!std::is_constructible_v<TLabel, TComponent*>);
static_assert(!std::is_constructible_v<TLabel, TForm*>);
static_assert(std::is_constructible_v<TLabel, std::nullptr_t>);

TEST(FormComponents, FormBeingDestroyed_FreesControlsBeforeOtherComponents) {
    std::vector<std::string> log;
    {
        TForm form(nullptr, "TForm", "");
        TComponent::Create<TLoggingLabel>(form, &log);
        // Newer than the label, so an owner freeing newest first would free it first.
        TComponent::Create<TLoggingComponent>(form, &log);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"label", "probe"}));
}

// A layout may give a control any int for its bounds; where Qt cannot hold them they stop at its
// largest widget size, rather than overflow its rectangle arithmetic (UndefinedBehaviorSanitizer
// ends the test if they do).
struct TBoundsCase {
    const char* name;
    int left, top, width, height;
    int heldLeft, heldTop, heldWidth, heldHeight;
};
constexpr int WidgetMost = QWIDGETSIZE_MAX;
constexpr int IntMost = std::numeric_limits<int>::max();
constexpr int IntLeast = std::numeric_limits<int>::min();
const TBoundsCase BoundsCases[] = {
    {"HeightAtTheTopLimit", 16, 208, 52, IntMost, 16, 208, 52, WidgetMost},
    {"PlaceAtTheTopLimit", IntMost, IntMost, 52, 60, WidgetMost, WidgetMost, 52, 60},
    {"WidthAtTheTopLimit", 16, 208, IntMost, 60, 16, 208, WidgetMost, 60},
    {"EveryValueAtTheBottomLimit", IntLeast, IntLeast, IntLeast, IntLeast, -WidgetMost, -WidgetMost,
     0, 0},
    {"InRange_AsGiven", -5, 7, 73, 22, -5, 7, 73, 22},
};

class ControlBounds : public testing::TestWithParam<std::tuple<bool, TBoundsCase>> {};

TEST_P(ControlBounds, HeldAtTheLargestWidgetSize) {
    const auto& [isLabel, c] = GetParam();
    TForm form(nullptr, "TForm", "");
    TControl* control = nullptr;
    if (isLabel) {
        auto* label = TComponent::Create<TLabel>(form);
        label->SetAutoSize(false);
        control = label;
    } else {
        control = TComponent::Create<TSpinEdit>(form);
    }
    control->SetBounds(c.left, c.top, c.width, c.height);
    EXPECT_EQ(control->Left(), c.heldLeft);
    EXPECT_EQ(control->Top(), c.heldTop);
    EXPECT_EQ(control->Width(), c.heldWidth);
    EXPECT_EQ(control->Height(), c.heldHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlBounds,
                         testing::Combine(testing::Bool(), testing::ValuesIn(BoundsCases)),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param) ? "Label_" : "SpinEdit_") +
                                    std::get<1>(Info.param).name;
                         });

TEST_F(FormTest, SizeCaptionAndColour_AsSet) {
    TForm form(nullptr, "TForm", "");
    form.SetSize(164, 299);
    form.SetCaption("Vantrel dancing Quoltera...");
    // Until the window is shown no frame is known, and the client area is the whole size.
    EXPECT_EQ(form.ClientWidth(), 164);
    EXPECT_EQ(form.ClientHeight(), 299);
    form.Show();
    ASSERT_TRUE(WaitUntil([&] { return WidgetOf(form)->isVisible(); }));
    EXPECT_EQ(form.Width(), 164);
    EXPECT_EQ(form.Height(), 299);
    // The outer size is the frame's, whatever frame the platform draws.
    EXPECT_EQ(WidgetOf(form)->frameGeometry().size(), QSize(164, 299));
    EXPECT_LE(form.ClientWidth(), 164);
    EXPECT_EQ(WidgetOf(form)->windowTitle(), QString("Vantrel dancing Quoltera..."));
    EXPECT_EQ(WidgetOf(form)->palette().color(QPalette::Window),
              QGuiApplication::palette().color(QPalette::Button));
}

struct TCentreCase {
    const char* name;
    int width, height; // the form's outer size
    bool centredAcross, centredDown;
};

std::ostream& operator<<(std::ostream& Out, const TCentreCase& Case) {
    return Out << Case.name;
}

const TCentreCase CentreCases[] = {
    {"Smaller_Centred", 164, 299, true, true},
    // Its frame's top left stays in the area, so its title bar can be grabbed.
    {"Taller_TopAtTheAreasTop", 164, 4000, true, false},
    {"Wider_LeftAtTheAreasLeft", 4000, 299, false, true},
    {"LargerBothWays_AtTheAreasTopLeft", 4000, 4000, false, false},
};

class ScreenCenter : public testing::TestWithParam<TCentreCase> {};

TEST_P(ScreenCenter, CentredOnTheWorkAreaWithTheTopLeftInsideIt) {
    const TCentreCase& param = GetParam();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(std::max(area.width(), area.height()), 4000) << "the test's screen is that large";
    TForm form(nullptr, "TForm", "");
    form.SetSize(param.width, param.height);
    form.SetPosition(TPosition::poScreenCenter);
    form.Show();
    ASSERT_EQ(form.Width(), param.width);
    ASSERT_EQ(form.Height(), param.height);
    if (param.centredAcross) {
        EXPECT_NEAR(form.Left() + form.Width() / 2, area.center().x(), 1);
    } else {
        EXPECT_EQ(form.Left(), area.left());
    }
    if (param.centredDown) {
        EXPECT_NEAR(form.Top() + form.Height() / 2, area.center().y(), 1);
    } else {
        EXPECT_EQ(form.Top(), area.top());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenCenter, testing::ValuesIn(CentreCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

// The sizes of the window's icon, smallest first.
std::vector<int> IconSizes(const TForm& Form) {
    std::vector<int> sizes;
    for (const QSize& size : WidgetOf(Form)->windowIcon().availableSizes()) {
        sizes.push_back(size.width());
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// A folder with square images of the given sizes (SIZE.png) and, when Stray is given, a file of
// that name that is not an image.
std::string IconFolder(const QTemporaryDir& Dir, const std::vector<int>& Sizes,
                       const char* Stray = nullptr) {
    for (const int size : Sizes) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        image.save(Dir.filePath(QString("%1.png").arg(size)));
    }
    if (Stray) {
        QFile file(Dir.filePath(Stray));
        file.open(QIODevice::WriteOnly);
        file.write("not a picture");
    }
    return Dir.path().toStdString();
}

TEST(FormIcon, FolderOfSizes_EverySizeReachesTheWindow) {
    QTemporaryDir dir;
    TForm form(nullptr, "TForm", "");
    const std::string folder = IconFolder(dir, {48, 16, 32});
    form.SetIcon(folder);
    EXPECT_EQ(form.Icon(), folder);
    EXPECT_EQ(IconSizes(form), (std::vector<int>{16, 32, 48}));

    form.SetIcon(folder + "/32.png");
    EXPECT_EQ(IconSizes(form), (std::vector<int>{32}));
}

// Read by its suffix first, an image whose name says nothing, or says the wrong thing, is read
// all the same.
TEST(FormIcon, SuffixMissingOrWrong_TheImageIsFoundOut) {
    QTemporaryDir dir;
    const std::string folder = IconFolder(dir, {24});
    for (const char* name : {"icon", "icon.jpg", "icon.", "icon.PNG"}) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(dir.filePath("24.png"), path)) << name;
        TForm form(nullptr, "TForm", "");
        form.SetIcon(path.toStdString());
        EXPECT_EQ(IconSizes(form), (std::vector<int>{24})) << name;
        EXPECT_EQ(WidgetOf(form)->windowIcon().pixmap(24).toImage().convertToFormat(
                      QImage::Format_ARGB32),
                  QImage(dir.filePath("24.png")).convertToFormat(QImage::Format_ARGB32))
            << name;
    }
}

TEST(FormIcon, NoImage_ThrowsAndKeepsTheIconItHad) {
    QTemporaryDir good;
    QTemporaryDir empty;
    QTemporaryDir mixed;
    const std::string kept = IconFolder(good, {16, 32});
    const struct {
        const char* name;
        std::string path;
    } bad[] = {
        {"missing", kept + "/nowhere.png"},
        {"empty folder", IconFolder(empty, {})},
        {"folder with a stray file", IconFolder(mixed, {16}, "readme.txt")},
        {"not an image", mixed.filePath("readme.txt").toStdString()},
        {"no name", ""},
    };
    TForm form(nullptr, "TForm", "");
    form.SetIcon(kept);
    for (const auto& [name, path] : bad) {
        EXPECT_THROW(form.SetIcon(path), Exception) << name;
        EXPECT_EQ(form.Icon(), kept) << name;
        EXPECT_EQ(IconSizes(form), (std::vector<int>{16, 32})) << name;
    }
}

TEST_F(FormTest, Window_IsAFrameToScreenReadersNamedByItsCaption) {
    TForm form(nullptr, "TForm", "");
    form.SetCaption("Vantrel dancing Quoltera...");
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf(form));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QString("Vantrel dancing Quoltera..."));
}

// ---- keys ------------------------------------------------------------------------------

// A form whose spin edit has the keyboard focus, with a handler that notes every key it is told
// of and consumes the one it is asked to.
class FormKeys : public testing::Test {
protected:
    FormKeys() {
        form->SetSize(164, 299); // no frame on this platform: the client area's size
        edit->SetBounds(16, 224, 73, 22);
        edit->SetTabOrder(0);
        edit->SetMaxValue(5000);
        edit->SetMinValue(20);
        edit->SetIncrement(10);
        edit->SetValue(200);
        edit->OnChange = [this](TObject*) { ++changes; };
        form->SetKeyPreview(true);
        form->OnKeyDown = [this](TObject* Sender, TKey& Key, TShiftState Shift) {
            EXPECT_EQ(Sender, form.get());
            seen.push_back({Key, Shift});
            if (Key == consume) {
                Key = 0;
            }
        };
        previousBeep = SetBeepFunction([this] { ++beeps; });
    }
    ~FormKeys() override { SetBeepFunction(previousBeep); }

    void ShowForm() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(*form)));
        ASSERT_TRUE(WaitUntil([&] { return Field().hasFocus(); }));
    }
    QWidget& Field() const { return *WidgetOf(*edit); }

    struct Seen {
        TKey key;
        TShiftState shift;
        bool operator==(const Seen&) const = default;
        friend std::ostream& operator<<(std::ostream& Out, const Seen& Key) {
            return Out << "key " << Key.key << " shift " << int(Key.shift);
        }
    };

    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr, "TForm", "");
    TSpinEdit* edit = TComponent::Create<TSpinEdit>(*form);
    std::vector<Seen> seen;
    TKey consume = 0; // none: no key is reported as 0
    int changes = 0;
    int beeps = 0;
    std::function<void()> previousBeep;
};

// Real input reaches the control with the focus either way: sent to it as the test library
// sends keys, or through its window as the platform delivers them.
enum class TDelivery { ToTheFocusedControl, ThroughTheWindow };

void PressKey(QWidget& Focused, Qt::Key Key, Qt::KeyboardModifiers Modifiers, TDelivery Delivery) {
    if (Delivery == TDelivery::ToTheFocusedControl) {
        QTest::keyClick(&Focused, Key, Modifiers);
    } else {
        QTest::keyClick(Focused.window()->windowHandle(), Key, Modifiers);
    }
}

struct KeyCodeCase {
    const char* name;

    friend void PrintTo(const KeyCodeCase& Case, std::ostream* Out) { *Out << Case.name; }
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    TKey code;
    TShiftState shift;
};

class FormKeyPreview
    : public FormKeys,
      public testing::WithParamInterface<std::tuple<KeyCodeCase, TDelivery, bool>> {};

TEST_P(FormKeyPreview, KeyAimedAtTheFocusedControl_ReachesOnKeyDownFirstAndOnce) {
    const auto& [key, delivery, consumed] = GetParam();
    ShowForm();
    if (consumed) {
        consume = key.code;
    }
    PressKey(Field(), key.key, key.modifiers, delivery);
    EXPECT_EQ(seen, (std::vector<Seen>{{key.code, key.shift}}));
    if (consumed) {
        // The field never saw it: nothing typed, stepped or refused.
        EXPECT_EQ(edit->Text(), "200");
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(beeps, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FormKeyPreview,
    testing::Combine(
        testing::Values(KeyCodeCase{"Letter", Qt::Key_P, Qt::NoModifier, 'P', 0},
                        KeyCodeCase{"LetterWithCtrl", Qt::Key_P, Qt::ControlModifier, 'P', ssCtrl},
                        KeyCodeCase{"LetterWithShift", Qt::Key_A, Qt::ShiftModifier, 'A', ssShift},
                        KeyCodeCase{"LetterWithAllThree", Qt::Key_X,
                                    Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, 'X',
                                    ssShift | ssAlt | ssCtrl},
                        KeyCodeCase{"Pause", Qt::Key_Pause, Qt::NoModifier, VK_PAUSE, 0}),
        testing::Values(TDelivery::ToTheFocusedControl, TDelivery::ThroughTheWindow),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<KeyCodeCase, TDelivery, bool>>& Info) {
        return std::string(std::get<0>(Info.param).name) +
               (std::get<1>(Info.param) == TDelivery::ToTheFocusedControl ? "_ToTheControl"
                                                                          : "_ThroughTheWindow") +
               (std::get<2>(Info.param) ? "_Consumed" : "_PassedOn");
    });

TEST_F(FormKeys, KeysPassedOn_ReachTheControlUnchanged) {
    ShowForm();
    for (const TDelivery delivery : {TDelivery::ToTheFocusedControl, TDelivery::ThroughTheWindow}) {
        edit->SetValue(200);
        changes = beeps = 0;
        PressKey(Field(), Qt::Key_5, Qt::NoModifier, delivery);
        PressKey(Field(), Qt::Key_Up, Qt::NoModifier, delivery);
        EXPECT_EQ(edit->Text(), "2015");
        EXPECT_EQ(changes, 2);
        PressKey(Field(), Qt::Key_Space, Qt::NoModifier, delivery);
        PressKey(Field(), Qt::Key_P, Qt::ControlModifier, delivery);
        PressKey(Field(), Qt::Key_Pause, Qt::NoModifier, delivery);
        EXPECT_EQ(edit->Text(), "2015");
        EXPECT_EQ(beeps, 1) << "Space refused, the control keys passed";
    }
    // A key without a virtual key code is not reported, and the control still has it.
    seen.clear();
    beeps = 0;
    QTest::keyClick(&Field(), Qt::Key_Exclam);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(beeps, 1);
}

TEST_F(FormKeys, KeyPreviewOff_KeysForAControlGoToItAlone) {
    form->SetKeyPreview(false);
    ShowForm();
    consume = 'A';
    PressKey(Field(), Qt::Key_5, Qt::NoModifier, TDelivery::ThroughTheWindow);
    PressKey(Field(), Qt::Key_A, Qt::NoModifier, TDelivery::ToTheFocusedControl);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(edit->Text(), "2005");
    EXPECT_EQ(beeps, 1);
}

// ---- announcements ---------------------------------------------------------------------

// A screen reader hears each announcement as a notification that appears, the same words twice
// as twice, while the focus stays in the field, its keys work as before and the window looks
// the same to the pixel.
TEST_F(FormKeys, Announce_ANotificationForEachCall_FocusKeysAndLookUnchanged) {
    form->SetKeyPreview(false);
    ShowForm();
    const QImage before = WidgetOf(*form)->grab().toImage();
    const TAnnouncements announcements;
    form->Announce("Dance paused");
    form->Announce("Dance paused");
    form->Announce("Dance resumed");
    EXPECT_EQ(announcements.Names(),
              (std::vector<std::string>{"Dance paused", "Dance paused", "Dance resumed"}));
    EXPECT_TRUE(WidgetOf(*form)->grab().toImage() == before);

    EXPECT_TRUE(Field().hasFocus());
    QTest::keyClick(&Field(), Qt::Key_5);
    EXPECT_EQ(edit->Text(), "2005");
    EXPECT_EQ(beeps, 0);

    // Among the window's children, the notification holds the last words and takes no focus.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf(*form));
    ASSERT_NE(window, nullptr);
    int notifications = 0;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        if (child && child->role() == QAccessible::Notification) {
            ++notifications;
            EXPECT_EQ(child->text(QAccessible::Name), QString("Dance resumed"));
            EXPECT_FALSE(child->state().focusable);
            EXPECT_FALSE(child->state().invisible);
        }
    }
    EXPECT_EQ(notifications, 1);
}

TEST_F(FormKeys, NoControlWithTheFocus_TheFormHasTheKeysWithOrWithoutKeyPreview) {
    TForm plain(nullptr, "TForm", "");
    TComponent::Create<TLabel>(plain)->SetCaption("takes no focus");
    plain.OnKeyDown = [&](TObject* Sender, TKey& Key, TShiftState Shift) {
        EXPECT_EQ(Sender, &plain);
        seen.push_back({Key, Shift});
    };
    plain.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(plain)));
    for (const bool preview : {false, true}) {
        seen.clear();
        plain.SetKeyPreview(preview);
        QTest::keyClick(WidgetOf(plain)->windowHandle(), Qt::Key_Pause);
        QTest::keyClick(WidgetOf(plain)->windowHandle(), Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(seen, (std::vector<Seen>{{VK_PAUSE, 0}, {'P', ssCtrl}})) << preview;
    }
}

} // namespace
