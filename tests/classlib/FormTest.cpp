#include "Application.h"
#include "ControlImpl.h"
#include "FormImpl.h"
#include "QtTestSupport.h"
#include "TestForm.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

TTestForm* TestForm1 = nullptr;

class FormTest : public testing::Test {
protected:
    void TearDown() override {
        if (TestForm1) {
            TestForm1->Free();
            TestForm1 = nullptr;
        }
        TTestForm::onCreate = nullptr;
    }
};

TEST_F(FormTest, SizeCaptionAndColour_AsSet) {
    TForm form(nullptr, "TForm", "");
    form.SetSize(164, 299);
    form.SetCaption("Vantrel dancing Quoltera...");
    // Until the window is shown no frame is known, and the client area is the whole size.
    EXPECT_EQ(form.ClientWidth(), 164);
    EXPECT_EQ(form.ClientHeight(), 299);
    form.Show();
    ASSERT_TRUE(WaitUntil([&] { return form.Impl().Widget()->isVisible(); }));
    EXPECT_EQ(form.Width(), 164);
    EXPECT_EQ(form.Height(), 299);
    // The outer size is the frame's, whatever frame the platform draws.
    EXPECT_EQ(form.Impl().Widget()->frameGeometry().size(), QSize(164, 299));
    EXPECT_LE(form.ClientWidth(), 164);
    EXPECT_EQ(form.Impl().Widget()->windowTitle(), QString("Vantrel dancing Quoltera..."));
    EXPECT_EQ(form.Impl().Widget()->palette().color(QPalette::Window),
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

TEST_F(FormTest, CreateForm_AssignsTheReferenceThenRaisesOnCreateBeforeTheFirstShow) {
    TTestForm* seen = nullptr;
    TTestForm::onCreate = [&](TTestForm*) { seen = TestForm1; };
    Application->CreateForm(TestForm1);
    ASSERT_NE(TestForm1, nullptr);
    EXPECT_EQ(seen, TestForm1);
    EXPECT_EQ(TestForm1->creates, 1);
    EXPECT_FALSE(TestForm1->visibleAtCreate);
    EXPECT_EQ(Application->MainForm(), TestForm1);
}

TEST_F(FormTest, OnResize_RaisedOnEveryChangeOfSizeAfterCreation) {
    Application->CreateForm(TestForm1);
    TestForm1->Show();
    ASSERT_TRUE(WaitUntil([] { return TestForm1->Visible(); }));
    const int before = TestForm1->resizes;
    TestForm1->SetSize(400, 320);
    ASSERT_TRUE(WaitUntil([&] { return TestForm1->resizes > before; }));
    EXPECT_EQ(TestForm1->Width(), 400);
    EXPECT_EQ(TestForm1->Height(), 320);
}

TEST_F(FormTest, Run_ReturnsWhenTheMainFormIsClosedAndFreesTheForms) {
    Application->CreateForm(TestForm1);
    QTimer::singleShot(50, [] { TestForm1->Close(); });
    Application->Run();
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
    TestForm1 = nullptr; // freed by Run
}

TEST_F(FormTest, FocusGoesToTheControlWithTheLowestTabOrder) {
    Application->CreateForm(TestForm1);
    TestForm1->Show();
    QApplication::setActiveWindow(TestForm1->Impl().Widget());
    QWidget* edit = TestForm1->Edit1->Impl().Widget();
    EXPECT_TRUE(WaitUntil([&] {
        return edit->isAncestorOf(QApplication::focusWidget()) ||
               QApplication::focusWidget() == edit;
    }));
}

// The sizes of the window's icon, smallest first.
std::vector<int> IconSizes(const TForm& Form) {
    std::vector<int> sizes;
    for (const QSize& size : Form.Impl().Widget()->windowIcon().availableSizes()) {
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
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.Impl().Widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QString("Vantrel dancing Quoltera..."));
}

} // namespace
