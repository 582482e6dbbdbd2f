#include "WindowFrame.h"

#include <QWidget>
#include <QWindow>

bool TWindowFrame::Update() {
    QWindow* window = window_.windowHandle();
    if (!window_.isVisible() || !window) {
        return false;
    }
    const QMargins margins = window->frameMargins();
    const QSize current(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (current == frame_ || current.width() < 0 || current.height() < 0) {
        return false;
    }
    // The outer size was client + old frame; keep it so with the new frame.
    const QSize outer = window_.size() + frame_;
    frame_ = current;
    if (!minimumOuter_.isEmpty()) {
        window_.setMinimumSize((minimumOuter_ - frame_).expandedTo(QSize(0, 0)));
    }
    const QSize client = (outer - frame_).expandedTo(QSize(1, 1));
    const bool resizing = client != window_.size();
    window_.resize(client);
    if (placeAt_) {
        window->setFramePosition(*placeAt_);
        placeAt_.reset();
    }
    return resizing;
}

void TWindowFrame::SetMinimumOuter(QSize Outer) {
    minimumOuter_ = Outer;
    window_.setMinimumSize((minimumOuter_ - frame_).expandedTo(QSize(0, 0)));
}
