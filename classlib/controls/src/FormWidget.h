#pragma once

// The Qt window that shows a form: a top-level widget whose client area holds the form's
// controls. It reports when its size changed (its client area's, or its frame's around it) and
// when the user closed it, and looks at the window manager's frame again on every event that can
// come with framing: the window's move, resize, exposure, activation and state change, and a
// change of one of its X properties, among which the frame's extents and the window's state. It
// hands on the keys pressed in it, before a control sees them.

#include "KeyPreview.h"
#include "Keys.h"
#include "WindowFrame.h"
#include "X11PropertyWatch.h"

#include <QWidget>
#include <functional>

class TFormWidget : public QWidget {
public:
    // A key went down, aimed at a control (ForControl) or at the window itself; true when it
    // was consumed, and then goes no further.
    using TKeyDown = std::function<bool(TKey Key, TShiftState Shift, bool ForControl)>;

    // Each runs on the GUI thread, from the window's events. OnResized runs once the window's
    // outer size or its client area's size changed.
    TFormWidget(std::function<void()> OnResized, std::function<void()> OnClosed,
                TKeyDown OnKeyDown);

    TWindowFrame& Frame() { return frame_; }
    const TWindowFrame& Frame() const { return frame_; }

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    bool KeyPressed(QKeyEvent& Event, bool ForChild);
    void LookAtFrame(TWindowFrame::TNews News = TWindowFrame::TNews::Frame);

    std::function<void()> onResized_;
    std::function<void()> onClosed_;
    TKeyDown onKeyDown_;
    TWindowFrame frame_{*this};
    // Among the properties are the frame's extents and the window's state.
    TX11PropertyWatch propertyWatch_{*this, [this] { LookAtFrame(TWindowFrame::TNews::State); }};
    QWindow* watchedWindow_ = nullptr;
    TKeyPreview keys_{
        *this, [this](QKeyEvent& Event, bool ForChild) { return KeyPressed(Event, ForChild); }};
};
