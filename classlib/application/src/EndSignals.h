#pragma once

// The requests to end that a process gets from outside: SIGTERM (logout, kill), SIGINT (Ctrl+C in
// the terminal that started it) and SIGHUP (that terminal went away). Their handler only writes a
// byte to a pipe; the event loop reads it and calls back on the GUI thread, where anything may be
// done. Each signal is handled this way from Install until the process ends, so a second one
// that comes while the program is closing changes nothing.

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class TEndSignals : public QObject {
public:
    // Runs on the GUI thread, with the platform started. OnEnd runs on the GUI thread for each
    // batch of requests that the event loop finds waiting.
    explicit TEndSignals(std::function<void()> OnEnd);
    ~TEndSignals() override;

    // From now on the signals only queue a request; a request that is still waiting when this
    // object goes is dropped.
    void Install();

private:
    void Drain();

    std::function<void()> onEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
