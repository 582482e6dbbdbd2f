#include "WindowFrame.h"

#include <QWidget>
#include <QWindow>
#include <utility>

TWindowFrame::TChange TWindowFrame::Update(TNews News) {
    QWindow* window = window_.windowHandle();
    if (!window_.isVisible() || !window) {
        return TChange::None;
    }
    const QMargins margins = window->frameMargins();
    const QSize current(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (current.width() < 0 || current.height() < 0) {
        return TChange::None;
    }
    const bool changed = !framed_ || current != frame_;
    if (!changed && (News != TNews::State || !frameCameNormal_)) {
        return TChange::None;
    }
    const TWindowManagerState state = CurrentState();
    if (!changed) {
        // Some window managers put up the new frame first and announce the state after: a frame
        // that came in the normal state turns out to be a maximised or full-screen one.
        frameCameNormal_ = !state.Sized;
        return TChange::None;
    }
    // A frame of no extents is one only on the window manager's word (and the platform may not
    // have read its new frame yet): off X11 only a frame of some extent tells of one. A frame of
    // some extent on one side only (a title bar alone, as some window managers draw) is a frame.
    if (current.isNull() && !(state.Framed && state.FrameEmpty)) {
        return TChange::None;
    }
    // A window manager changes the state and the frame one after the other, in an order of its
    // own: the state must be normal both as the old frame came and now, or this frame belongs to
    // a change of state, on its way in or out.
    const bool keepOuter = state.Normal() && (!framed_ || frameCameNormal_);
    const QSize outer = window_.size() + frame_;
    frame_ = current;
    framed_ = true;
    frameCameNormal_ = state.Normal();
    if (!minimumOuter_.isEmpty()) {
        window_.setMinimumSize((minimumOuter_ - frame_).expandedTo(QSize(0, 0)));
    }
    const std::optional<QPoint> placeAt = std::exchange(placeAt_, std::nullopt);
    if (!keepOuter) {
        return window_.size() + frame_ == outer ? TChange::None : TChange::OuterResized;
    }
    const QSize client = (outer - frame_).expandedTo(QSize(1, 1));
    const bool resizing = client != window_.size();
    window_.resize(client);
    if (placeAt) {
        window->setFramePosition(*placeAt);
    }
    return resizing ? TChange::ClientResizing : TChange::None;
}

TWindowManagerState TWindowFrame::CurrentState() const {
    if (const std::optional<TWindowManagerState> managed = ReadWindowManagerState(window_)) {
        return *managed;
    }
    // Elsewhere the platform's word is all there is.
    const Qt::WindowStates states = window_.windowState();
    TWindowManagerState state;
    state.Sized = states & (Qt::WindowMaximized | Qt::WindowFullScreen);
    state.Hidden = states & Qt::WindowMinimized;
    return state;
}

void TWindowFrame::SetMinimumOuter(QSize Outer) {
    minimumOuter_ = Outer;
    window_.setMinimumSize((minimumOuter_ - frame_).expandedTo(QSize(0, 0)));
}
