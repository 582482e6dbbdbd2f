#pragma once

// Tells when an X property of one window changes, such as the frame extents a window manager
// sets once it has framed the window, or changes later. Qt reports no such change itself.
// Elsewhere than on X11 nothing is ever reported.

#include <QAbstractNativeEventFilter>
#include <functional>

class QWidget;

class TX11PropertyWatch : public QAbstractNativeEventFilter {
public:
    // Watches Window's native window, once it has one. OnChange runs on the GUI thread, from the
    // event loop, after Qt has handled the change itself.
    TX11PropertyWatch(const QWidget& Window, std::function<void()> OnChange);
    ~TX11PropertyWatch() override;
    TX11PropertyWatch(const TX11PropertyWatch&) = delete;
    TX11PropertyWatch& operator=(const TX11PropertyWatch&) = delete;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
    const QWidget& window_;
    std::function<void()> onChange_;
};
