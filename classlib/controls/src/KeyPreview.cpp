/*
 * Turns Qt key presses into virtual key codes and shift states, and lets a handler see each key
 * press aimed at a window or at its direct child widgets before they do. The filter sits on the
 * window and on its direct children, both those present at construction and each one added later.
 * A press seen on a child goes to the handler with ForChild true. A press reaching the window goes
 * to the handler only when no child holds the focus, so each key reaches the handler once.
 */
#include "KeyPreview.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

TKey VirtualKey(const QKeyEvent& Event) {
    const int key = Event.key();
    // Qt numbers letters by their upper-case characters too.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<TKey>(key);
    }
    // Any other key, digits and arrows among them, has no code here and comes back as 0, which the
    // form's KeyPressed drops without calling its handler.
    return key == Qt::Key_Pause ? VK_PAUSE : 0;
}

TShiftState ShiftState(const QKeyEvent& Event) {
    TShiftState shift = 0;
    if (Event.modifiers() & Qt::ShiftModifier) {
        shift |= ssShift;
    }
    if (Event.modifiers() & Qt::AltModifier) {
        shift |= ssAlt;
    }
    if (Event.modifiers() & Qt::ControlModifier) {
        shift |= ssCtrl;
    }
    return shift;
}

TKeyPreview::TKeyPreview(QWidget& Window, TKeyHandler Key) : window_(Window), key_(std::move(Key)) {
    window_.installEventFilter(this);
    for (QWidget* child : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->installEventFilter(this);
    }
}

bool TKeyPreview::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == &window_ && Event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(Event)->child(); child->isWidgetType()) {
            child->installEventFilter(this);
        }
        return false;
    }
    if (Event->type() != QEvent::KeyPress) {
        return false;
    }
    const bool forChild = Watched != &window_;
    if (!forChild) {
        // A key a child with the focus left alone comes on to its window: it was seen already.
        QWidget* focus = window_.focusWidget();
        if (focus && focus != &window_) {
            return false;
        }
    }
    if (key_(static_cast<QKeyEvent&>(*Event), forChild)) {
        Event->accept();
        return true;
    }
    return false;
}
