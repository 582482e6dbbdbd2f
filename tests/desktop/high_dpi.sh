#!/usr/bin/env bash
# At a device pixel ratio of 2 (QT_SCALE_FACTOR=2) the window keeps its logical size: its client
# area has twice as many device pixels each way, its outer logical size is 164 x 299, the figure
# is drawn twice as tall in pixels, and every resize lays the controls out exactly as at ratio 1,
# in logical pixels. The program runs once at each ratio; where its controls are comes from its
# accessibility interface (logical pixels), what is drawn from the screen (device pixels).
#   dbus-run-session -- high_dpi.sh PROGRAM ARTEFACTS_DIR
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
desk_start_accessibility

# Outer logical sizes the window is given in turn, the first and last the layout's own.
readonly SIZES="164x299 246x360 120x200 300x150 164x299"

# extents NAME: the program's controls as lines "ROLE X Y W H" relative to its client area, into
# NAME.txt; sets LW LH to the client area's logical size.
extents() {
    local raw origin
    local title="'$DESK_TITLE'" # the window's name as the helper prints it, a Python literal
    raw=$(reader extents "$DESK_APP_PID") || return 1
    origin=$(awk -F'\t' -v title="$title" '$3 == title { print $2; exit }' <<<"$raw")
    [ -n "$origin" ] || return 1
    read -r ox oy LW LH <<<"$origin"
    awk -F'\t' -v ox="$ox" -v oy="$oy" -v title="$title" '$1 != "application" && $3 != title {
        split($2, b, " "); printf "%s %d %d %d %d\n", $1, b[1] - ox, b[2] - oy, b[3], b[4] }' \
        <<<"$raw" >"$DESK_ARTEFACTS/$1.txt"
}
# settled_at NAME W H: the client area is W x H logical pixels and the controls stand where the
# last look saw them.
settled_at() {
    local previous
    previous=$(cat "$DESK_ARTEFACTS/$1.txt" 2>/dev/null)
    extents "$1" && [ "$LW" = "$2" ] && [ "$LH" = "$3" ] && [ "$(cat "$DESK_ARTEFACTS/$1.txt")" = "$previous" ]
}

# run_at RATIO: starts the program at RATIO and measures it at every size of SIZES; closes it.
run_at() {
    local r=$1 lfw lfh size w h box row_h o_box
    QT_SCALE_FACTOR=$r desk_start_program
    desk_wait_settled
    desk_wait_until 10000 extents "start-$r" || fail "ratio $r: the program's window is not on the accessibility bus"
    desk_type_delay 5000 # the picture stands still while it is measured
    # The platform counts each side of the window manager's frame in logical pixels, rounding
    # halves up.
    lfw=$(((2 * FL + r) / (2 * r) + (2 * FR + r) / (2 * r)))
    lfh=$(((2 * FT + r) / (2 * r) + (2 * FB + r) / (2 * r)))
    note "ratio $r: $(desk_geometry_text); client area ${LW}x$LH logical, frame ${lfw}x$lfh logical"
    [ "$CW" = $((r * LW)) ] && [ "$CH" = $((r * LH)) ] ||
        fail "ratio $r: the client area is ${CW}x$CH device pixels for ${LW}x$LH logical ones"
    [ $((LW + lfw)) = "$DESK_OUTER_W" ] && [ $((LH + lfh)) = "$DESK_OUTER_H" ] ||
        fail "ratio $r: the outer logical size is $((LW + lfw))x$((LH + lfh)), expected ${DESK_OUTER_W}x$DESK_OUTER_H"

    # The head "o" stands in the middle of the figure's first line in every frame: the box of its
    # ink, in device pixels.
    read -r _ lx ly lw lh < <(grep -m1 '^label' "$DESK_ARTEFACTS/start-$r.txt")
    import -window "$WIN" -crop "$((r * lw / 3))x$((r * lh / 3))+$((r * (lx + lw / 3)))+$((r * ly))" +repage \
        "$DESK_ARTEFACTS/head-$r.png" || fail "cannot capture the figure"
    o_box=$(convert "$DESK_ARTEFACTS/head-$r.png" -bordercolor "$(convert "$DESK_ARTEFACTS/head-$r.png" -format '%[pixel:p{0,0}]' info:)" \
        -border 1 -fuzz 20% -format '%@' info:)
    HEAD_H[$r]=${o_box#*x} HEAD_H[$r]=${HEAD_H[$r]%%+*}
    note "ratio $r: the head's ink is $o_box device pixels"
    # Drawn at the device's resolution, not drawn small and doubled: then every 2 x 2 block of
    # pixels would be of one colour.
    if [ "$r" = 2 ]; then
        convert "$DESK_ARTEFACTS/head-2.png" -sample 50% -sample 200% "$DESK_ARTEFACTS/head-2-doubled.png"
        [ "$(compare -metric AE "$DESK_ARTEFACTS/head-2.png" "$DESK_ARTEFACTS/head-2-doubled.png" null: 2>&1)" != 0 ] ||
            fail "ratio 2: the figure is drawn at half the resolution and doubled"
    fi

    for size in $SIZES; do
        w=${size%x*} h=${size#*x}
        xdotool windowsize "$WIN" $((r * (w - lfw))) $((r * (h - lfh))) || fail "xdotool windowsize failed"
        rm -f "$DESK_ARTEFACTS/$r-$size.txt"
        desk_wait_until 5000 settled_at "$r-$size" $((w - lfw)) $((h - lfh)) ||
            fail "ratio $r: the client area did not settle at $((w - lfw))x$((h - lfh)) logical for outer $size: ${LW}x$LH"
        desk_shot "$r-$size"
    done
    now_ms
    wmctrl -i -c "$WIN" || fail "wmctrl could not close the window"
    desk_wait_exit "$NOW" 5000
    [ "$DESK_RC" = 0 ] || fail "ratio $r: exit code $DESK_RC after the close"
    [ ! -s "$DESK_ARTEFACTS/stderr.log" ] || fail "ratio $r: the program wrote to stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
}

declare -a HEAD_H
run_at 1
run_at 2

status=0
# The font is rasterised anew at each pixel size, so hinting may move each edge of the ink by a
# pixel or so.
[ $((HEAD_H[2] - 2 * HEAD_H[1])) -le 3 ] && [ $((2 * HEAD_H[1] - HEAD_H[2])) -le 3 ] || {
    echo "FAIL: the head is ${HEAD_H[2]} device pixels tall at ratio 2, ${HEAD_H[1]} at ratio 1"
    status=1
}
for size in $SIZES; do
    if ! diff "$DESK_ARTEFACTS/1-$size.txt" "$DESK_ARTEFACTS/2-$size.txt" >"$DESK_ARTEFACTS/diff-$size.txt"; then
        echo "FAIL: at outer $size the layout at ratio 2 differs from ratio 1 (< ratio 1, > ratio 2):"
        cat "$DESK_ARTEFACTS/diff-$size.txt"
        status=1
    else
        note "outer $size: $(tr '\n' ';' <"$DESK_ARTEFACTS/1-$size.txt")"
    fi
done
[ "$status" = 0 ] && note "PASS"
exit "$status"
