#!/usr/bin/env bash
# The window is found by its exact title, has the layout's outer size and is centred on the screen.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
[ "$screen" = "${DESK_SCREEN_W}x${DESK_SCREEN_H}" ] || fail "the private screen is $screen, not ${DESK_SCREEN_W}x${DESK_SCREEN_H}"
desk_start_program
desk_wait_settled
desk_shot_screen screen
desk_shot window
note "$(desk_geometry_text)"

status=0
[ "$(xdotool search --name "$DESK_TITLE_RE" | wc -l)" = 1 ] || { echo "FAIL: more than one window titled \"$DESK_TITLE\""; status=1; }
if [ "$OW" != "$DESK_OUTER_W" ] || [ "$OH" != "$DESK_OUTER_H" ]; then
    echo "FAIL: outer size is ${OW}x${OH}, expected ${DESK_OUTER_W}x${DESK_OUTER_H}"
    status=1
fi
# Centred means the outer frame's left/top at half the free space, within 2 px (the vertical
# half is 234.5, so compare doubled values).
dx=$((2 * OX - (DESK_SCREEN_W - DESK_OUTER_W))) dy=$((2 * OY - (DESK_SCREEN_H - DESK_OUTER_H)))
if [ "${dx#-}" -gt 4 ] || [ "${dy#-}" -gt 4 ]; then
    echo "FAIL: the outer frame is at ($OX,$OY), expected centred at about" \
        "($(((DESK_SCREEN_W - DESK_OUTER_W) / 2)),$(((DESK_SCREEN_H - DESK_OUTER_H) / 2)))"
    status=1
fi
[ "$status" = 0 ] && note "PASS: \"$DESK_TITLE\" is ${OW}x${OH} at ($OX,$OY), centred"
exit "$status"
