/*
 * Holds the program's single TApplication. It creates the Qt application when none exists, owns
 * the adopted forms, runs the event loop with the first form as the main one, and tears everything
 * down in Finalize.
 */
#include "Application.h"

#include "Form.h"

#include <QApplication>
#include <cerrno>

namespace {
TApplication theApplication;
} // namespace

TApplication* const Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    Finalize();
}

void TApplication::Initialize() {
    if (QCoreApplication::instance()) {
        return;
    }
    // The platform gets the program's name and nothing else: the program takes no command line.
    static int argc = 1;
    // These are static because QApplication needs argc and argv to stay valid for its whole life.
    static char* argv[] = {program_invocation_name, nullptr};
    new QApplication(argc, argv);
    ownsPlatform_ = true;
    // Closing the main form ends the program, whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> Form) {
    TForm* form = Form.get();
    InsertComponent(std::move(Form));
    // The first form adopted becomes the main form. DoCreate runs only after the form is owned.
    if (!mainForm_) {
        mainForm_ = form;
    }
    form->DoCreate();
}

void TApplication::Run() {
    if (mainForm_ && QCoreApplication::instance()) {
        mainForm_->Show();
        running_ = true;
        QApplication::exec();
        running_ = false;
    }
    // Finalize runs even when there is no main form or no platform, so the forms are destroyed
    // either way.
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
    // Components are destroyed first, so their widgets are gone before the QApplication is
    // deleted. The flag is cleared before the delete, so a later Finalize, such as the
    // destructor's after Run, deletes nothing.
    if (ownsPlatform_) {
        ownsPlatform_ = false;
        delete QCoreApplication::instance();
    }
}

void TApplication::FormDestroyed(TForm* Form) {
    if (mainForm_ == Form) {
        mainForm_ = nullptr;
    }
}
