#pragma once

// The frame a window manager puts around a top-level window, and the outer size kept across it.
// The frame is known only once the window is shown, and may change later. When it first comes,
// and when it changes while the window stays in the normal state (another theme, another border),
// the client area is resized so that the outer size (client plus frame) stays what it was. A
// frame that comes with a change of state (maximised, full screen, minimised, shaded, or back) is
// part of the window manager's own change, and so is the size it gives: the client area is left
// as the window manager makes it, or the window would undo the change and the window manager
// would drop the state.

#include "WindowManagerState.h"

#include <QPoint>
#include <QSize>
#include <optional>

class QWidget;

class TWindowFrame {
public:
    explicit TWindowFrame(QWidget& Window) : window_(Window) {}

    // The frame's width and height together (left and right, top and bottom); 0 x 0 until the
    // window is framed, and while it has a frame of no extents (full screen).
    QSize Size() const { return frame_; }

    enum class TChange {
        None,           // the frame is as it was, or not yet known
        OuterResized,   // the frame changed around a client area of unchanged size
        ClientResizing, // the client area was resized to keep the outer size; its resize event
                        // is still to come
    };
    // What a look was prompted by: any event that can come with a new frame, or one that can
    // come with a change of the window's state (which the frame it has may belong to).
    enum class TNews { Frame, State };
    // Looks at the frame again.
    TChange Update(TNews News = TNews::Frame);

    // The smallest outer size the user may give the window; empty for no limit.
    void SetMinimumOuter(QSize Outer);
    // Where the frame's top left corner goes once the frame is known.
    void PlaceAt(QPoint Position) { placeAt_ = Position; }

private:
    TWindowManagerState CurrentState() const;

    QWidget& window_;
    QSize frame_{0, 0};
    bool framed_ = false;
    // The window was in the normal state when the frame it has now came, and has not turned out
    // maximised or full screen with it since.
    bool frameCameNormal_ = false;
    QSize minimumOuter_;
    std::optional<QPoint> placeAt_;
};
