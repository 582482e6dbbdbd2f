#include "Application.h"

#include "ControlClasses.h"
#include "EndSignals.h"
#include "Form.h"
#include "PlatformStart.h"
#include "StandardDescriptors.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {
TApplication theApplication;

// Qt's own words (a field's context menu, say) in the person's language, as every other Qt
// program on the desktop shows them. The words of the program itself are its own business. A
// form's layout places its controls from the left edge, so a language written from right to left
// must not mirror the forms: their direction stays left to right whatever the translation asks.
void TranslatePlatform() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
} // namespace

// The platform's application, when Initialize made it.
struct TApplication::TPlatform {
    std::unique_ptr<QApplication> application;
};

TApplication* const Application = &theApplication;

// The application object is made before the program's main runs, and before it anything that
// could open a descriptor.
TApplication::TApplication() : TComponent(nullptr) {
    OpenClosedStandardDescriptors();
    RegisterControlClasses(classes_);
}

TApplication::~TApplication() {
    Finalize();
}

void TApplication::Initialize() {
    if (QCoreApplication::instance()) {
        return;
    }
    // The platform gets the program's name and nothing else: no argument is the platform's.
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    platform_ = std::make_unique<TPlatform>(TPlatform{StartPlatform(argc, argv)});
    WatchForLostCompositor(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    TranslatePlatform();
    guiThread_ = std::this_thread::get_id();
    // The program's launcher is named after it. Under Wayland this name is the application id
    // the windows carry, by which the compositor finds the launcher and with it the icon.
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(program_invocation_short_name));
    // Closing the main form ends the program, whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    endSignals_ = std::make_unique<TEndSignals>([this] { EndRequested(); });
    endSignals_->Install();
    // From here on the process must not end by static destruction alone: by then some of the
    // platform's own statics, made after this object, are gone, and taking its windows down
    // among their remains crashes. An exit handler registered now runs before those go.
    std::atexit(EndAtExit);
    std::set_terminate(EndAfterUncaughtError);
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
    if (platform_) {
        endSignals_.reset();
        platform_.reset();
        StopWatchingForLostCompositor();
    }
}

// Runs on the GUI thread, from the event loop, for a signal that asked the process to end.
void TApplication::EndRequested() {
    if (running_ && mainForm_) {
        mainForm_->Close();
    }
}

void TApplication::ComponentFreeing(TComponent& Component) {
    if (&Component == mainForm_) {
        mainForm_ = nullptr;
    }
}

void TApplication::ComponentClosed(TComponent& Component) {
    if (&Component == mainForm_) {
        Terminate();
    }
}

// Runs as the process exits, on whichever thread called exit(), before the statics go.
void TApplication::EndAtExit() {
    if (theApplication.running_) {
        // Someone called exit() while the event loop still ran: the platform does that when the
        // display goes away. The platform's own state is already being torn down by then, so
        // neither the forms nor the platform can be taken down in order, and a timer's worker
        // may still run. End at once, as a failure: there is nothing of ours to save. The
        // platform's own words come first; the program's, last, say what ended it.
        SayTheDisplayIsGone();
        _exit(EXIT_FAILURE);
    }
    theApplication.Finalize();
}

// Runs when an exception finds no handler. One that escaped the program's main on the GUI
// thread before the event loop ran (CreateForm's, typically) leaves everything whole: it is told
// and the process ends in order. Anything else ends as it always would.
void TApplication::EndAfterUncaughtError() {
    const std::exception_ptr error = std::current_exception();
    if (!error || theApplication.running_ ||
        std::this_thread::get_id() != theApplication.guiThread_) {
        std::abort();
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, caught.what());
    } catch (...) {
        std::fprintf(stderr, "%s: an unknown error ended the program\n",
                     program_invocation_short_name);
    }
    theApplication.Finalize();
    std::exit(EXIT_FAILURE);
}
