#!/usr/bin/env bash
# A window manager may change its frame at any time, and tell of it only by the frame's extents
# property (a theme with a thicker bottom edge, say, leaves the client where it is): the window
# keeps its outer size of 164 x 299 with the new frame too.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
desk_start_program
desk_wait_settled
note "framed: $(desk_geometry_text)"
[ "$OW" = "$DESK_OUTER_W" ] && [ "$OH" = "$DESK_OUTER_H" ] ||
    fail "outer size ${OW}x${OH} before the frame changed, expected ${DESK_OUTER_W}x${DESK_OUTER_H}"

# Well after the window was first framed: the program is not told of frames by a timetable.
sleep 2
xprop -id "$WIN" -f _NET_FRAME_EXTENTS 32c -set _NET_FRAME_EXTENTS "$FL, $FR, $FT, $((FB + 20))" ||
    fail "cannot change the frame's extents"
outer_kept() {
    desk_geometry
    [ "$FB" != "$((FB_BEFORE))" ] && [ "$OW" = "$DESK_OUTER_W" ] && [ "$OH" = "$DESK_OUTER_H" ]
}
FB_BEFORE=$FB
desk_wait_until 3000 outer_kept ||
    fail "with the new frame the outer size is ${OW}x${OH}, expected ${DESK_OUTER_W}x${DESK_OUTER_H}: $(desk_geometry_text)"
desk_wait_settled
desk_shot window
[ "$OW" = "$DESK_OUTER_W" ] && [ "$OH" = "$DESK_OUTER_H" ] ||
    fail "the outer size did not stay: $(desk_geometry_text)"
note "PASS: with the frame changed, $(desk_geometry_text)"
