#pragma once

#include <QAccessible>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Processes events until Condition holds or Timeout passes; true when it held. It sleeps until
// an event comes, so that a condition an event makes true is seen at once, and the machine's
// other threads (the code under test) have the CPU meanwhile. A condition that another thread
// makes true without an event is looked at again after 1 ms, then after ever longer waits, up to
// 10 ms.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const QDeadlineTimer deadline(timeout);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    std::chrono::milliseconds interval(1);
    QObject::connect(&wake, &QTimer::timeout, [] {});
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        wake.start(std::min<std::chrono::milliseconds>(
            interval, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0))));
        interval = std::min(interval * 2, std::chrono::milliseconds(10));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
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

// The notifications a screen reader is told of while it lives: the name of each one as it starts
// showing, in order. A screen reader learns of them from the showing of the notification object
// itself; in a test without a screen reader Qt sends its accessibility events nowhere, so it is
// the showing that is watched here, and the name read then.
class TAnnouncements : public QObject {
public:
    TAnnouncements() { QCoreApplication::instance()->installEventFilter(this); }

    const std::vector<std::string>& Names() const { return names_; }

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Show) {
            QAccessibleInterface* object = QAccessible::queryAccessibleInterface(Watched);
            if (object && object->role() == QAccessible::Notification) {
                names_.push_back(object->text(QAccessible::Name).toStdString());
            }
        }
        return false;
    }

private:
    std::vector<std::string> names_;
};
