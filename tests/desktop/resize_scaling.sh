#!/usr/bin/env bash
# Enlarging the window enlarges the figure, shrinking it shrinks it (the figure's font follows the
# window's height), and the layout's size gives back the figure's first size.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
desk_start_program
desk_wait_settled
# Paused, the figure keeps one picture on screen however long the measurements take, so that the
# sizes compare the same picture (a long delay did not: on a busy machine a frame could change
# between the first measurement and the last, and the frames' heights differ).
desk_wait_until 5000 desk_focused || fail "the window does not have the keyboard focus"
xdotool key --clearmodifiers Pause || fail "xdotool could not press Pause"

# ink NAME: saves the figure's region as NAME-figure.png and sets INK_W INK_H to the size of the
# box around everything in it that is not the window's colour.
ink() {
    local png=$DESK_ARTEFACTS/$1-figure.png background box
    import -window "$WIN" -crop "$(desk_figure_region)" +repage "$png" || fail "cannot capture the figure"
    background=$(convert "$png" -format '%[pixel:p{0,0}]' info:)
    box=$(convert "$png" -bordercolor "$background" -border 1 -fuzz 20% -format '%@' info:)
    INK_W=${box%%x*} INK_H=${box#*x} INK_H=${INK_H%%+*}
    [ -n "$INK_W" ] && [ "$INK_W" -gt 1 ] && [ "$INK_H" -gt 1 ] || fail "$1: no figure to be seen (box \"$box\")"
}

outer_is() { desk_geometry && [ "$OW" = "$1" ] && [ "$OH" = "$2" ]; }

ink_settled() {
    local previous="${INK_W}x$INK_H"
    ink "$1"
    [ "${INK_W}x$INK_H" = "$previous" ]
}

# resize W H NAME: gives the window the outer size W x H, waits until the figure has been redrawn
# at that size and measures it.
resize() {
    desk_geometry
    xdotool windowsize "$WIN" $(($1 - FL - FR)) $(($2 - FT - FB)) || fail "xdotool windowsize failed"
    desk_wait_until 5000 outer_is "$1" "$2" || fail "the window did not take the outer size $1x$2: $(desk_geometry_text)"
    [ "$OX" -ge 0 ] && [ "$OY" -ge 0 ] && [ $((OX + OW)) -le "$DESK_SCREEN_W" ] && [ $((OY + OH)) -le "$DESK_SCREEN_H" ] ||
        fail "the window is not wholly on the screen: $(desk_geometry_text)"
    INK_W=0 INK_H=0
    desk_wait_until 5000 ink_settled "$3" || fail "$3: the figure did not settle within 5 s"
    desk_shot "$3"
    note "$3: figure ${INK_W}x$INK_H"
}

# Room below the window for twice its height.
xdotool windowmove "$WIN" 100 30 || fail "xdotool windowmove failed"
resize "$DESK_OUTER_W" "$DESK_OUTER_H" layout-size
base_w=$INK_W base_h=$INK_H

resize $((2 * DESK_OUTER_W)) $((2 * DESK_OUTER_H)) double
[ $((INK_H * 10)) -ge $((base_h * 17)) ] && [ $((INK_H * 10)) -le $((base_h * 23)) ] ||
    fail "at double size the figure is ${INK_W}x$INK_H, expected about twice ${base_w}x$base_h"
[ $((INK_W * 10)) -ge $((base_w * 15)) ] || fail "at double size the figure is only ${INK_W} px wide, from $base_w"

resize "$DESK_OUTER_W" 150 short
[ $((INK_H * 100)) -ge $((base_h * 40)) ] && [ $((INK_H * 100)) -le $((base_h * 65)) ] ||
    fail "at height 150 the figure is ${INK_W}x$INK_H, expected about half of ${base_w}x$base_h"
[ "$INK_W" -lt "$base_w" ] || fail "at height 150 the figure is ${INK_W} px wide, not narrower than $base_w"

resize "$DESK_OUTER_W" "$DESK_OUTER_H" restored
[ $((INK_H - base_h)) -le 3 ] && [ $((base_h - INK_H)) -le 3 ] ||
    fail "back at ${DESK_OUTER_W}x$DESK_OUTER_H the figure is ${INK_W}x$INK_H, first it was ${base_w}x$base_h"
note "PASS"
