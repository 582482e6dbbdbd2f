#pragma once

// Key presses in a window, seen before the widget they are aimed at sees them, as a form with
// KeyPreview sees them; and the virtual key codes and shift states they are reported with.

#include "Keys.h"

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// The key's virtual key code; 0 for a key that has none.
TKey VirtualKey(const QKeyEvent& Event);
TShiftState ShiftState(const QKeyEvent& Event);

class TKeyPreview : public QObject {
public:
    // Key gets every key press aimed at Window or at one of its child widgets (a form's
    // controls) first, once, with ForChild true when the key is aimed at a child. It returns
    // true when it consumed the key, which then goes no further.
    using TKeyHandler = std::function<bool(QKeyEvent& Event, bool ForChild)>;
    TKeyPreview(QWidget& Window, TKeyHandler Key);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget& window_;
    TKeyHandler key_;
};
