#include "FormWidget.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QWindow>

namespace {

// To a screen reader a form's window is a frame, named by its caption; a plain top-level widget
// would be announced as a mere filler.
QAccessibleInterface* FormAccessible(const QString&, QObject* Object) {
    auto* widget = dynamic_cast<TFormWidget*>(Object);
    return widget ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

} // namespace

TFormWidget::TFormWidget(std::function<void()> OnResized, std::function<void()> OnClosed,
                         TKeyDown OnKeyDown)
    : onResized_(std::move(OnResized)), onClosed_(std::move(OnClosed)),
      onKeyDown_(std::move(OnKeyDown)) {
    static const bool accessible = (QAccessible::installFactory(FormAccessible), true);
    (void)accessible;
    setAutoFillBackground(true);
}

bool TFormWidget::event(QEvent* Event) {
    const bool handled = QWidget::event(Event);
    switch (Event->type()) {
    case QEvent::ActivationChange:
        LookAtFrame();
        break;
    case QEvent::WindowStateChange:
        LookAtFrame(TWindowFrame::TNews::State);
        break;
    default:
        break;
    }
    return handled;
}

bool TFormWidget::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == watchedWindow_ && Event->type() == QEvent::Expose) {
        LookAtFrame();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFormWidget::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A frame that appears now resizes the client area again; only that size is reported, so
    // the controls never take the passing one.
    if (frame_.Update() != TWindowFrame::TChange::ClientResizing) {
        onResized_();
    }
}

void TFormWidget::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    LookAtFrame();
}

void TFormWidget::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // Exposure goes to the window, not to the widget.
    if (QWindow* window = windowHandle(); window && window != watchedWindow_) {
        window->installEventFilter(this);
        watchedWindow_ = window;
    }
    LookAtFrame();
}

void TFormWidget::closeEvent(QCloseEvent* Event) {
    QWidget::closeEvent(Event);
    if (Event->isAccepted()) {
        onClosed_();
    }
}

void TFormWidget::LookAtFrame(TWindowFrame::TNews News) {
    // A frame that changes around the client area changes the outer size, with no resize event
    // to tell of it.
    if (frame_.Update(News) == TWindowFrame::TChange::OuterResized) {
        onResized_();
    }
}

bool TFormWidget::KeyPressed(QKeyEvent& Event, bool ForChild) {
    const TKey key = VirtualKey(Event);
    return key != 0 && onKeyDown_(key, ShiftState(Event), ForChild);
}
