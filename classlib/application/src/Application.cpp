#include "Application.h"

#include "ControlClasses.h"
#include "EndSignals.h"
#include "Form.h"
#include "PlatformLine.h"
#include "StandardDescriptors.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QTranslator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
TApplication theApplication;

// The platforms Qt can start here: the names its platform plugins declare, read from their
// metadata without loading them.
QStringList AvailablePlatforms() {
    QStringList names;
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms"));
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
        if (!QLibrary::isLibrary(file.filePath())) {
            continue;
        }
        const QJsonObject metadata =
            QPluginLoader(file.filePath()).metaData().value(QLatin1String("MetaData")).toObject();
        for (const QJsonValue& name : metadata.value(QLatin1String("Keys")).toArray()) {
            names << name.toString();
        }
    }
    names.sort();
    names.removeDuplicates();
    return names;
}

// The line for this environment: QT_QPA_PLATFORM's value and, only when it names one, the
// platforms there are (reading them opens every plugin's file).
std::string NoPlatformLineHere() {
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    std::vector<std::string> available;
    if (!requested.isEmpty()) {
        for (const QString& name : AvailablePlatforms()) {
            available.push_back(name.toStdString());
        }
    }
    return NoPlatformLine(requested.toStdString(), available);
}

// Starts the platform. A platform that cannot start (there is no display server it can reach, or
// the one it reaches refuses it) is Qt's fatal message: it aborts the process, leaving a core,
// with the advice to reinstall the program, after warnings that say what it tried. So while the
// platform starts its messages are held back: if it starts they are passed on as they came, in
// order; if it cannot, they are dropped and the process ends at once with exit code 1 and one
// line that says what to set, as it ends with 1 when a display goes away later. What other
// libraries print past Qt stays (an X server's reason for refusing the connection, printed by the
// X library, says why, which the line cannot); the line comes last.
std::unique_ptr<QApplication> StartPlatform(int& Argc, char** Argv) {
    struct THeldMessage {
        QtMsgType type;
        std::string file, function, category;
        int line;
        QString text;
    };
    // Messages may come from any thread the platform starts.
    static std::mutex heldMutex;
    static std::vector<THeldMessage> held;
    const QtMessageHandler passOn = qInstallMessageHandler(
        [](QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
            if (Type == QtFatalMsg) {
                std::fflush(nullptr);
                std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                             NoPlatformLineHere().c_str());
                std::fflush(nullptr);
                // Nothing of ours exists yet to be ended in order, and the platform is half made.
                _exit(EXIT_FAILURE);
            }
            const auto text = [](const char* Text) { return std::string(Text ? Text : ""); };
            const std::lock_guard lock(heldMutex);
            held.push_back({Type, text(Context.file), text(Context.function),
                            text(Context.category), Context.line, Text});
        });
    auto platform = std::make_unique<QApplication>(Argc, Argv);
    qInstallMessageHandler(passOn);
    std::vector<THeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        messages.swap(held);
    }
    const auto pointer = [](const std::string& Text) {
        return Text.empty() ? nullptr : Text.c_str();
    };
    for (const THeldMessage& message : messages) {
        const QMessageLogContext context(pointer(message.file), message.line,
                                         pointer(message.function), pointer(message.category));
        passOn(message.type, context, message.text);
    }
    return platform;
}
// The program's last word when the display server goes away while it runs, however the platform
// learns of it.
void SayTheDisplayIsGone() {
    std::fflush(nullptr);
    std::fprintf(stderr, "%s: the connection to the display server broke; the window is gone\n",
                 program_invocation_short_name);
    std::fflush(nullptr);
}

// Qt's Wayland platform ends the process by itself when the compositor goes away: it says so,
// from whichever of its threads noticed first (often two of them, each once), then calls
// _exit(1), which runs no exit handler, so EndAtExit never hears of it. Its message is the one
// moment the program has: there the platform's words are passed on, the program's own follow,
// and the process ends with the status the platform would have given it. The lock is never
// released, so a second thread's report of the same loss waits here until the process is gone
// instead of coming after the program's line.
QtMessageHandler passOnAfterStart = nullptr;
bool onWayland = false;
void WatchForLostCompositor(QtMsgType Type, const QMessageLogContext& Context,
                            const QString& Text) {
    if (onWayland && Type != QtDebugMsg && Type != QtInfoMsg &&
        Text.startsWith(QLatin1String("The Wayland connection"))) {
        static std::mutex ending;
        ending.lock();
        passOnAfterStart(Type, Context, Text);
        SayTheDisplayIsGone();
        _exit(EXIT_FAILURE);
    }
    passOnAfterStart(Type, Context, Text);
}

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
    {
        // Fontconfig reads its configuration and the caches of every installed font the first
        // time a font is asked for: on a desktop with thousands of fonts, milliseconds that the
        // first form's first font, and everything the form does once it is made, would wait
        // for. The platform's start asks for no font, so they are read beside it.
        std::jthread readFonts;
        try {
            readFonts = std::jthread([] { FcInit(); });
        } catch (const std::system_error&) {
            // No thread to spare: the first font reads them, as it would have.
        }
        platform_ = std::make_unique<TPlatform>(TPlatform{StartPlatform(argc, argv)});
    }
    onWayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    passOnAfterStart = qInstallMessageHandler(WatchForLostCompositor);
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
        qInstallMessageHandler(passOnAfterStart);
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
