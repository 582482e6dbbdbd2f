#include "EndSignals.h"

#include "Exception.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int EndSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe is made once and never closed: a signal may come at any moment until the process is
// gone, and its handler must never write to a descriptor that has meanwhile been reused.
int requestPipe[2] = {-1, -1};

// Runs in whichever thread the kernel picked, between any two instructions: only
// async-signal-safe calls, and errno as it was found. A full pipe already holds a request.
extern "C" void QueueEndRequest(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(requestPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TEndSignals::TEndSignals(std::function<void()> OnEnd) : onEnd_(std::move(OnEnd)) {}

TEndSignals::~TEndSignals() {
    // Requests that come from now on wait in the pipe, where no one will read them.
    notifier_.reset();
}

void TEndSignals::Install() {
    if (notifier_) {
        return;
    }
    if (requestPipe[0] < 0 && pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw Exception("cannot create the pipe for the end signals");
    }
    Drain(); // a request from an earlier event loop is not this one's
    notifier_ = std::make_unique<QSocketNotifier>(requestPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        Drain();
        if (onEnd_) {
            onEnd_();
        }
    });
    struct sigaction action = {};
    action.sa_handler = QueueEndRequest;
    sigemptyset(&action.sa_mask);
    // Other threads' calls carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : EndSignalNumbers) {
        // One that the process was started with ignored stays ignored: that is how nohup and a
        // shell's background jobs ask a program to outlive its terminal.
        struct sigaction found = {};
        if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

void TEndSignals::Drain() {
    char bytes[64];
    while (read(requestPipe[0], bytes, sizeof bytes) > 0) {
    }
}
