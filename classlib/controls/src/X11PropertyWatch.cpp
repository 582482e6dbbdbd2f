#include "X11PropertyWatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <xcb/xcb.h>

TX11PropertyWatch::TX11PropertyWatch(const QWidget& Window, std::function<void()> OnChange)
    : window_(Window), onChange_(std::move(OnChange)) {
    QCoreApplication::instance()->installNativeEventFilter(this); // no widget without one
}

TX11PropertyWatch::~TX11PropertyWatch() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
}

bool TX11PropertyWatch::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
    if (EventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(Message);
    // The high bit marks an event another client sent.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY ||
        reinterpret_cast<const xcb_property_notify_event_t*>(event)->window !=
            window_.internalWinId()) {
        return false;
    }
    // Qt reads the frame's extents anew once it has handled the change, which is after this.
    QMetaObject::invokeMethod(
        const_cast<QWidget*>(&window_), [onChange = onChange_] { onChange(); },
        Qt::QueuedConnection);
    return false;
}
