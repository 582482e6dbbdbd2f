#pragma once

// What the window manager has made of a top-level window, read from the X server at the moment of
// asking. The platform hears of a change of state in its own time (often after the frame that
// comes with it), so only the server can say what a frame change belongs to. Elsewhere than on
// X11 nothing is known.

#include <optional>

class QWidget;

struct TWindowManagerState {
    // The window manager has announced the window's frame, of whatever extents (a full-screen
    // window has a frame of none: FrameEmpty).
    bool Framed = false;
    bool FrameEmpty = false;
    // Maximised in either direction or both, or full screen: states with a size and a frame of
    // the window manager's choosing.
    bool Sized = false;
    // Minimised or shaded.
    bool Hidden = false;

    bool Normal() const { return !Sized && !Hidden; }
};

// Runs on the GUI thread; one round trip to the X server. Empty when the platform is not X11.
std::optional<TWindowManagerState> ReadWindowManagerState(const QWidget& Window);
