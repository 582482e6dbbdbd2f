#pragma once

#include <QTest>
#include <chrono>

// Processes events until Condition holds or Timeout passes; true when it held.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

// Runs Action on the GUI thread just before the next queued call to the application object is
// delivered: a worker has posted its hand-off and waits, and the work has not begun. For a timer,
// its wait has run out and the tick is on its way to the GUI thread.
class TBeforeQueuedCall : public QObject {
public:
    explicit TBeforeQueuedCall(std::function<void()> Action) : action_(std::move(Action)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (action_ && watched == QCoreApplication::instance() &&
            event->type() == QEvent::MetaCall) {
            std::exchange(action_, {})();
        }
        return false; // the call is delivered all the same
    }

private:
    std::function<void()> action_;
};
