#include "PlatformStart.h"

#include "PlatformLine.h"
#include "PlatformStartSeam.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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

struct THeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};
// Messages may come from any thread the platform starts.
std::mutex heldMutex;
std::vector<THeldMessage> held;

void HoldMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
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
    held.push_back({Type, text(Context.file), text(Context.function), text(Context.category),
                    Context.line, Text});
}

std::atomic<PlatformStartSeam::TLossHook> lossHook = nullptr;

void AtLossStep(PlatformStartSeam::TLossStep Step) {
    if (const PlatformStartSeam::TLossHook hook = lossHook.load()) {
        hook(Step);
    }
}

QtMessageHandler passOnBeforeWatch = nullptr;
bool watching = false;
bool onWayland = false;

// The lock is never released, so a second thread's report of the same loss waits here until the
// process is gone instead of coming after the program's line.
void WatchForLostCompositorMessage(QtMsgType Type, const QMessageLogContext& Context,
                                   const QString& Text) {
    if (onWayland && Type != QtDebugMsg && Type != QtInfoMsg &&
        Text.startsWith(QLatin1String("The Wayland connection"))) {
        AtLossStep(PlatformStartSeam::TLossStep::Entered);
        static std::mutex ending;
        ending.lock();
        passOnBeforeWatch(Type, Context, Text);
        SayTheDisplayIsGone();
        AtLossStep(PlatformStartSeam::TLossStep::Said);
        _exit(EXIT_FAILURE);
    }
    passOnBeforeWatch(Type, Context, Text);
}

} // namespace

void PlatformStartSeam::SetLossHook(TLossHook Hook) {
    lossHook = Hook;
}

std::unique_ptr<QApplication> StartPlatform(int& Argc, char** Argv, const TMakePlatform& Make,
                                            const TReadFonts& ReadFonts) {
    std::unique_ptr<QApplication> platform;
    {
        // Fontconfig reads its configuration and the caches of every installed font the first
        // time a font is asked for: on a desktop with thousands of fonts, milliseconds that the
        // first form's first font, and everything the form does once it is made, would wait
        // for. The platform's start asks for no font, so they are read beside it; by the first
        // form the thread has ended, so that nothing of it runs beside the forms.
        std::jthread readFonts;
        try {
            readFonts = std::jthread([&ReadFonts] { ReadFonts ? ReadFonts() : void(FcInit()); });
        } catch (const std::system_error&) {
            // No thread to spare: the first font reads them, as it would have.
        }
        const QtMessageHandler passOn = qInstallMessageHandler(HoldMessage);
        platform = Make ? Make(Argc, Argv) : std::make_unique<QApplication>(Argc, Argv);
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
    }
    return platform;
}

void WatchForLostCompositor(bool OnWayland) {
    onWayland = OnWayland;
    const QtMessageHandler before = qInstallMessageHandler(WatchForLostCompositorMessage);
    if (!watching) {
        passOnBeforeWatch = before;
        watching = true;
    }
}

void StopWatchingForLostCompositor() {
    if (watching) {
        qInstallMessageHandler(passOnBeforeWatch);
        watching = false;
    }
}

void SayTheDisplayIsGone() {
    std::fflush(nullptr);
    std::fprintf(stderr, "%s: the connection to the display server broke; the window is gone\n",
                 program_invocation_short_name);
    std::fflush(nullptr);
}
