#include "Form.h"

#include "ControlImpl.h"
#include "FormImpl.h"
#include "Label.h"
#include "QtTestSupport.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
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

TEST(Component, FormBeingDestroyed_FreesControlsBeforeOtherComponents) {
    std::vector<std::string> log;
    {
        TForm form(nullptr, "TForm", "");
        TComponent::Create<TLoggingLabel>(form, &log);
        // Newer than the label, so an owner freeing newest first would free it first.
        TComponent::Create<TLoggingComponent>(form, &log);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"label", "probe"}));
}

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

TEST_F(FormTest, ScreenCenter_CentresTheWindowWhenFirstShown) {
    TForm form(nullptr, "TForm", "");
    form.SetSize(164, 299);
    form.SetPosition(TPosition::poScreenCenter);
    form.Show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_NEAR(form.Left() + form.Width() / 2, screen.center().x(), 1);
    EXPECT_NEAR(form.Top() + form.Height() / 2, screen.center().y(), 1);
}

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
        EXPECT_THROW(form.SetIcon(path), std::invalid_argument) << name;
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

} // namespace
