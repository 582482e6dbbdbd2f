// The application floor: creating forms from their layouts, the main form, running and ending.

#include "Application.h"

#include "ControlImpl.h"
#include "FormImpl.h"
#include "QtTestSupport.h"
#include "TestForm.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace {

// CreateForm fills this reference, and the onCreate hook reads it, so the order of the two can be
// observed.
TTestForm* TestForm1 = nullptr;

class ApplicationForm : public testing::Test {
protected:
    // Frees whatever form a test left and clears the static hook so neither carries into the next
    // test.
    void TearDown() override {
        if (TestForm1) {
            TestForm1->Free();
            TestForm1 = nullptr;
        }
        TTestForm::onCreate = nullptr;
    }
};

TEST_F(ApplicationForm, CreateForm_AssignsTheReferenceThenRaisesOnCreateBeforeTheFirstShow) {
    TTestForm* seen = nullptr;
    // Records TestForm1 as it stands inside OnCreate; equality afterwards shows the reference was
    // assigned before the event.
    TTestForm::onCreate = [&](TTestForm*) { seen = TestForm1; };
    Application->CreateForm(TestForm1);
    ASSERT_NE(TestForm1, nullptr);
    EXPECT_EQ(seen, TestForm1);
    EXPECT_EQ(TestForm1->creates, 1);
    // False means OnCreate ran before the form was first shown.
    EXPECT_FALSE(TestForm1->visibleAtCreate);
    EXPECT_EQ(Application->MainForm(), TestForm1);
}

TEST_F(ApplicationForm, OnResize_RaisedOnEveryChangeOfSizeAfterCreation) {
    Application->CreateForm(TestForm1);
    TestForm1->Show();
    // Showing and resizing take effect through the event loop, so the checks wait for them instead
    // of reading at once.
    ASSERT_TRUE(WaitUntil([] { return TestForm1->Visible(); }));
    const int before = TestForm1->resizes;
    TestForm1->SetSize(400, 320);
    ASSERT_TRUE(WaitUntil([&] { return TestForm1->resizes > before; }));
    EXPECT_EQ(TestForm1->Width(), 400);
    EXPECT_EQ(TestForm1->Height(), 320);
}

TEST_F(ApplicationForm, Run_ReturnsWhenTheMainFormIsClosedAndFreesTheForms) {
    Application->CreateForm(TestForm1);
    // Run blocks in the event loop, so the close is queued 50 ms ahead; closing the main form is
    // what makes Run return.
    QTimer::singleShot(50, [] { TestForm1->Close(); });
    Application->Run();
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
    // Run has freed the form already; clearing the pointer keeps TearDown from freeing it a second
    // time.
    TestForm1 = nullptr; // freed by Run
}

TEST_F(ApplicationForm, FocusGoesToTheControlWithTheLowestTabOrder) {
    Application->CreateForm(TestForm1);
    TestForm1->Show();
    // The form's window is made active so that focus can land inside it.
    QApplication::setActiveWindow(WidgetOf(*TestForm1));
    QWidget* edit = WidgetOf(*TestForm1->Edit1);
    // Focus may go to a child of the spin edit's widget, such as its inner text field, rather than
    // to the widget itself, so either counts.
    EXPECT_TRUE(WaitUntil([&] {
        return edit->isAncestorOf(QApplication::focusWidget()) ||
               QApplication::focusWidget() == edit;
    }));
}

TEST(ApplicationLayout, Fixture_BuildsTheFormAsWritten) {
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    // Frees the form even when an ASSERT below ends the test early.
    std::unique_ptr<TTestForm, void (*)(TTestForm*)> cleanup(form, [](TTestForm* f) { f->Free(); });

    EXPECT_EQ(form->Name(), "TestForm1");
    EXPECT_EQ(form->Caption(), "It's a fixture");
    EXPECT_EQ(form->Width(), 300);
    EXPECT_EQ(form->Height(), 200);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Position(), TPosition::poScreenCenter);
    EXPECT_EQ(form->Font().Name(), "MS Sans Serif");
    EXPECT_EQ(form->Font().Size(), 8);
    EXPECT_EQ(form->creates, 1);

    // Created in file order, each in the field of its name.
    ASSERT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(form->Components(0), form->Label1);
    EXPECT_EQ(form->Components(1), form->Edit1);
    EXPECT_EQ(form->Components(2), form->Label2);
    EXPECT_EQ(form->Edit1->Name(), "Edit1");

    const TLabel& label1 = *form->Label1;
    EXPECT_EQ(label1.Left(), 24);
    EXPECT_EQ(label1.Top(), 8);
    EXPECT_EQ(label1.Caption(), "It's");
    EXPECT_FALSE(label1.ParentFont());
    EXPECT_EQ(label1.Font().Name(), "Fixedsys");
    EXPECT_EQ(label1.Font().Size(), 36);

    const TLabel& label2 = *form->Label2;
    EXPECT_EQ(label2.Left(), 16);
    EXPECT_EQ(label2.Top(), 208);
    EXPECT_EQ(label2.Width(), 52);
    EXPECT_EQ(label2.Height(), 13);
    EXPECT_FALSE(label2.AutoSize());
    EXPECT_TRUE(label2.ParentFont());
    EXPECT_EQ(label2.Font().Height(), -11);

    TSpinEdit& edit = *form->Edit1;
    EXPECT_EQ(edit.Left(), 16);
    EXPECT_EQ(edit.Top(), 224);
    EXPECT_EQ(edit.Width(), 73);
    EXPECT_EQ(edit.Height(), 22);
    EXPECT_EQ(edit.MinValue(), 20);
    EXPECT_EQ(edit.MaxValue(), 5000);
    EXPECT_EQ(edit.Increment(), 10);
    // The layout writes 7 after setting MinValue to 20, so the value is raised to 20.
    EXPECT_EQ(edit.Text(), "20") << "7 written within the bounds set before it";
    EXPECT_EQ(edit.TabOrder(), 0);
    edit.SetValue(300);
    // One SetValue from 20 to 300 must raise OnChange exactly once.
    EXPECT_EQ(form->changes, 1); // OnChange is bound to Edit1Change
}

// Creating a form from Resource fails with a layout error and leaves no form behind; returns
// the error's message.
std::string ExpectNoFormFrom(const std::string& Resource) {
    // Points the form at the given resource for this call; the old resource is put back before
    // returning.
    const std::string saved = std::exchange(TTestForm::LayoutResource, Resource);
    TTestForm* form = nullptr;
    // Counted beforehand, so a form that was registered during creation and not removed shows up
    // as a difference.
    const int forms = Application->ComponentCount();
    std::string message;
    try {
        Application->CreateForm(form);
        // Reached only if CreateForm returned without throwing.
        ADD_FAILURE() << "no error";
    } catch (const ELayoutError& error) {
        message = error.what();
    }
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->ComponentCount(), forms);
    TTestForm::LayoutResource = saved;
    return message;
}

TEST(ApplicationLayout, BrokenLayout_LeavesNoForm) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("object TestForm1: TTestForm\n  object Label1: TLabel\n    Left = x'\n  end\nend\n");
    file.close();
    ExpectNoFormFrom(file.fileName().toStdString());
}

TEST(ApplicationLayout, MissingResource_LeavesNoFormAndSaysSo) {
    // A missing resource is reported against the resource as a whole: its name, then the reason,
    // with no line number.
    EXPECT_EQ(ExpectNoFormFrom(":/no/such.layout"),
              ":/no/such.layout: there is no such layout resource");
}

// ---- the end of a process -------------------------------------------------------------

enum class TLayoutKind { Good, Unreadable, Missing };

struct EndCase {
    const char* name;

    // Lets gtest print a case by its name rather than as raw bytes; declaring it between the
    // fields leaves aggregate initialisation in field order.
    friend void PrintTo(const EndCase& Case, std::ostream* Out) { *Out << Case.name; }
    const char* way;
    TLayoutKind layout;
    int exitCode;
    // Null for every case that ends quietly; only ExitFromTheEventLoop sets it.
    const char* line = nullptr; // what it says on standard error with a good layout, if anything
};

class ApplicationEnd : public testing::TestWithParam<EndCase> {};

// Whichever way the program ends, the forms and the platform go in order: no crash, no leak (the
// sanitizers' builds check that as the child ends), the exit code the way calls for, and
// nothing on standard error but the one line that says why a form could not be made.
TEST_P(ApplicationEnd, EveryWayOut_EndsInOrderWithItsExitCode) {
    // Serves as XDG_RUNTIME_DIR and holds the layout files; owner-only permissions match what the
    // platform expects of a runtime directory, whose complaint would otherwise reach standard
    // error.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The way to end comes first; a layout path follows only for the two bad-layout cases.
    QStringList arguments{GetParam().way};
    QString layout;
    switch (GetParam().layout) {
    case TLayoutKind::Good:
        break;
    case TLayoutKind::Unreadable: {
        layout = runtime.filePath("unreadable.layout");
        QFile file(layout);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "object TestForm1: TTestForm\n  object Label1: TLabel\n    Left = x'\n  end\nend\n");
        break;
    }
    case TLayoutKind::Missing:
        // The path lies in the runtime directory but the file is never created.
        layout = runtime.filePath("missing.layout");
        break;
    }
    if (!layout.isEmpty()) {
        arguments << layout;
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    program.setProcessEnvironment(environment);
    program.start(END_PROGRAM, arguments);
    // Bounded at 60 seconds so a program that hangs fails the test instead of stalling it.
    ASSERT_TRUE(program.waitForFinished(60000)) << "it did not end";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // A crash shows as an abnormal exit rather than an exit code, so it is reported at once with
    // what the child printed.
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << "it crashed: " << errors.toStdString();
    EXPECT_EQ(program.exitCode(), GetParam().exitCode) << errors.toStdString();
    switch (GetParam().layout) {
    case TLayoutKind::Good:
        EXPECT_EQ(errors,
                  GetParam().line ? QString("end_program: %1\n").arg(GetParam().line) : QString());
        break;
    case TLayoutKind::Unreadable:
        EXPECT_TRUE(errors.startsWith("end_program: " + layout + ":3: ")) << errors.toStdString();
        EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
        break;
    case TLayoutKind::Missing:
        EXPECT_EQ(errors, "end_program: " + layout + ": there is no such layout resource\n");
        break;
    }
}

// Test names come from each case's name field, such as RunUntilClosed.
INSTANTIATE_TEST_SUITE_P(
    Ways, ApplicationEnd,
    testing::Values(EndCase{"RunUntilClosed", "run", TLayoutKind::Good, 0},
                    EndCase{"ReturnWithoutRun", "return", TLayoutKind::Good, 0},
                    EndCase{"ExitWithoutRun", "exit", TLayoutKind::Good, 0},
                    // As the platform leaves the event loop when the display goes away: nothing
                    // of ours can end in order then.
                    EndCase{"ExitFromTheEventLoop", "exit_in_run", TLayoutKind::Good, 1,
                            "the connection to the display server broke; the window is gone"},
                    EndCase{"LayoutThatCannotBeRead", "run", TLayoutKind::Unreadable, 1},
                    EndCase{"LayoutThatIsMissing", "run", TLayoutKind::Missing, 1}),
    [](const testing::TestParamInfo<EndCase>& Info) { return Info.param.name; });

} // namespace
