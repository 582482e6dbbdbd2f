#include "Application.h"

#include "EndSignals.h"
#include "Form.h"

#include <QApplication>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {
TApplication theApplication;
} // namespace

TApplication* const Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    if (running_) {
        // Someone called exit() while the event loop still ran: the platform does that when the
        // display goes away. The platform's own state is already being torn down by then, so
        // neither the forms nor the platform can be taken down in order, and the timer's worker
        // still runs. End at once, as a failure: there is nothing of ours to save.
        _exit(EXIT_FAILURE);
    }
    Finalize();
}

void TApplication::Initialize() {
    if (QCoreApplication::instance()) {
        return;
    }
    // The platform gets the program's name and nothing else: the program takes no command line.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    new QApplication(argc, argv);
    ownsPlatform_ = true;
    // The program's launcher is named after it. Under Wayland this name is the application id
    // the windows carry, by which the compositor finds the launcher and with it the icon.
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(program_invocation_short_name));
    // Closing the main form ends the program, whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    endSignals_ = std::make_unique<TEndSignals>([this] { EndRequested(); });
    endSignals_->Install();
}

void TApplication::FormCreated(TForm* Form) {
    if (!mainForm_) {
        mainForm_ = Form;
    }
    Form->DoCreate();
}

void TApplication::Run() {
    if (mainForm_ && QCoreApplication::instance()) {
        mainForm_->Show();
        running_ = true;
        QApplication::exec();
        running_ = false;
    }
    Finalize();
}

void TApplication::Terminate() {
    if (running_) {
        QCoreApplication::exit(0);
    }
}

void TApplication::Finalize() {
    DestroyComponents();
    mainForm_ = nullptr;
    if (ownsPlatform_) {
        ownsPlatform_ = false;
        endSignals_.reset();
        delete QCoreApplication::instance();
    }
}

// Runs on the GUI thread, from the event loop, for a signal that asked the process to end.
void TApplication::EndRequested() {
    if (running_ && mainForm_) {
        mainForm_->Close();
    }
}

void TApplication::FormDestroyed(TForm* Form) {
    if (mainForm_ == Form) {
        mainForm_ = nullptr;
    }
}
