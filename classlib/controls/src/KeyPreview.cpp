#include "KeyPreview.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

TKey VirtualKey(const QKeyEvent& Event) {
    const int key = Event.key();
    // Qt numbers digits and letters by their characters too.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return static_cast<TKey>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return static_cast<TKey>(VK_F1 + (key - Qt::Key_F1));
    }
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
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
