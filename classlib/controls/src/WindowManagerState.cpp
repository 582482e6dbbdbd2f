/*
 * Reads three properties of the widget's native window over the application's XCB connection:
 * _NET_WM_STATE, _NET_FRAME_EXTENTS and WM_STATE. It folds them into one TWindowManagerState. The
 * atoms for the property and state names are interned once per connection and cached in
 * function-local statics, so only the first call on a connection waits for them. All three
 * property requests go out before any reply is awaited. Each reply is owned by a unique_ptr that
 * frees it with std::free, as XCB replies require. Without an X11 connection nothing is read, and
 * a widget with no native window gives the default state.
 */
#include "WindowManagerState.h"

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// The names are the window managers' own (the freedesktop window-manager hints and the ICCCM).
enum TAtom {
    // Each enumerator indexes both AtomNames and the array of interned atoms, so this order must
    // match AtomNames; AtomCount, kept last, sizes both.
    NetWmState,
    NetFrameExtents,
    WmState,
    MaximizedVert,
    MaximizedHorz,
    Fullscreen,
    Hidden,
    Shaded,
    AtomCount
};
constexpr std::array<const char*, AtomCount> AtomNames{"_NET_WM_STATE",
                                                       "_NET_FRAME_EXTENTS",
                                                       "WM_STATE",
                                                       "_NET_WM_STATE_MAXIMIZED_VERT",
                                                       "_NET_WM_STATE_MAXIMIZED_HORZ",
                                                       "_NET_WM_STATE_FULLSCREEN",
                                                       "_NET_WM_STATE_HIDDEN",
                                                       "_NET_WM_STATE_SHADED"};
constexpr std::uint32_t IconicState = 3; // WM_STATE's first field for a minimised window

// The deleter for XCB replies, which belong to the caller and are released with free.
struct TFree {
    void operator()(void* Reply) const { std::free(Reply); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;

using TAtoms = std::array<xcb_atom_t, AtomCount>;

// Interned once per connection: asked for all at once, so one round trip.
const TAtoms& Atoms(xcb_connection_t* Connection) {
    // The cache holds one connection's atoms; a call with another connection interns all of them
    // again and overwrites it.
    static xcb_connection_t* internedFor = nullptr;
    static TAtoms atoms{};
    if (internedFor != Connection) {
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (std::size_t i = 0; i < AtomCount; ++i) {
            // only_if_exists is 0, so the server creates any of these atoms it does not know yet.
            cookies[i] = xcb_intern_atom(
                Connection, 0, static_cast<std::uint16_t>(std::strlen(AtomNames[i])), AtomNames[i]);
        }
        for (std::size_t i = 0; i < AtomCount; ++i) {
            TReply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(Connection, cookies[i], nullptr));
            // A request that failed leaves XCB_ATOM_NONE in its slot.
            atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
        internedFor = Connection;
    }
    return atoms;
}

} // namespace

std::optional<TWindowManagerState> ReadWindowManagerState(const QWidget& Window) {
    auto* application =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = application ? application->connection() : nullptr;
    if (!connection) {
        return std::nullopt;
    }
    TWindowManagerState state;
    // internalWinId is 0 while the widget has no native window, so such a widget reads as the
    // default state: nothing framed, normal.
    const auto window = static_cast<xcb_window_t>(Window.internalWinId());
    if (window == XCB_WINDOW_NONE) {
        return state;
    }
    const TAtoms& atoms = Atoms(connection);
    // Asked for together, so that the answers describe one moment of the server.
    const auto netState =
        xcb_get_property(connection, 0, window, atoms[NetWmState], XCB_ATOM_ATOM, 0, 64);
    const auto extents =
        xcb_get_property(connection, 0, window, atoms[NetFrameExtents], XCB_ATOM_CARDINAL, 0, 4);
    const auto wmState =
        xcb_get_property(connection, 0, window, atoms[WmState], atoms[WmState], 0, 1);

    // A reply of the wrong type or size is a property not set, as the window manager is free to
    // leave it.
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, netState, nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes here; with format 32 each atom takes 4 of them.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            // Any one of the listed atoms turns a flag on, and nothing turns it off again.
            for (const TAtom sized : {MaximizedVert, MaximizedHorz, Fullscreen}) {
                state.Sized = state.Sized || values[i] == atoms[sized];
            }
            for (const TAtom hidden : {Hidden, Shaded}) {
                state.Hidden = state.Hidden || values[i] == atoms[hidden];
            }
        }
    }
    reply.reset(xcb_get_property_reply(connection, extents, nullptr));
    state.Framed =
        reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && reply->value_len == 4;
    if (state.Framed) {
        const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // Only a reply of exactly four 32-bit values is read; all four sides at 0 is the frame of
        // no extents that FrameEmpty stands for.
        state.FrameEmpty = sides[0] == 0 && sides[1] == 0 && sides[2] == 0 && sides[3] == 0;
    }
    reply.reset(xcb_get_property_reply(connection, wmState, nullptr));
    // WM_STATE's type is the WM_STATE atom itself; an iconic first field counts as hidden
    // alongside _NET_WM_STATE_HIDDEN.
    if (reply && reply->format == 32 && reply->value_len >= 1 &&
        *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) == IconicState) {
        state.Hidden = true;
    }
    return state;
}
