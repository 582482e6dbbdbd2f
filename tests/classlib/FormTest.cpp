#include "Application.h"
#include "ControlImpl.h"
#include "FormImpl.h"
#include "QtTestSupport.h"
#include "TestForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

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

} // namespace
