#pragma once

// The frame a window manager puts around a top-level window, and the outer size kept across it.
// The frame is known only once the window is shown, and may change later; each time it does,
// the client area is resized so that the outer size (client plus frame) stays what it was.

#include <QPoint>
#include <QSize>
#include <optional>

class QWidget;

class TWindowFrame {
public:
    explicit TWindowFrame(QWidget& Window) : window_(Window) {}

    // The frame's width and height together; empty until the window is framed.
    QSize Size() const { return frame_; }

    // Looks at the frame again. True when it changed and that changed the client area's size,
    // whose resize event is then still to come.
    bool Update();

    // The smallest outer size the user may give the window; empty for no limit.
    void SetMinimumOuter(QSize Outer);
    // Where the frame's top left corner goes once the frame is known.
    void PlaceAt(QPoint Position) { placeAt_ = Position; }

private:
    QWidget& window_;
    QSize frame_{0, 0};
    QSize minimumOuter_;
    std::optional<QPoint> placeAt_;
};
