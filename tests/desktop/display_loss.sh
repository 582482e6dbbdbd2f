#!/usr/bin/env bash
# The X server going away while the figure dances at 20 ms ends the program within 2 s, by
# itself: it neither hangs nor lingers. It cannot close its window in order any more, so it ends
# with exit status 1, not by a crash, and the last line on standard error is its own, after
# whatever the platform said.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
desk_start_program
desk_type_delay 20
desk_record "$DESK_ARTEFACTS/samples.txt" "$(desk_figure_region)" 5 10000
read -r seen _ < <(desk_pace "$DESK_ARTEFACTS/samples.txt")
[ "$seen" -ge 5 ] || fail "the figure changed only $seen times before the X server went"

now_ms
kill -KILL "$DESK_XVFB_PID"
wait "$DESK_XVFB_PID" 2>/dev/null
DESK_XVFB_PID=''
desk_wait_exit "$NOW" 2000
# The window manager lost the server too.
kill "$DESK_WM_PID" 2>/dev/null
{ wait "$DESK_WM_PID"; } 2>/dev/null
DESK_WM_PID=''
note "ended ${DESK_EXIT_MS} ms after the X server was killed, with exit status $DESK_RC; stderr: $(head -c 500 "$DESK_ARTEFACTS/stderr.log")"
[ "$DESK_RC" != hang ] || fail "the program still ran 2 s after the X server went"
# 128 + a signal's number: ended by a signal (a crash, an abort), not by itself.
[ "$DESK_RC" -lt 128 ] || fail "the program was ended by signal $((DESK_RC - 128))"
[ "$DESK_RC" = 1 ] || fail "the program ended with exit status $DESK_RC, not 1"
last=$(tail -n 1 "$DESK_ARTEFACTS/stderr.log")
[ "$last" = "quoltera: the connection to the display server broke; the window is gone" ] ||
    fail "the last line on stderr is not the program's own: \"$last\""
note "PASS"
