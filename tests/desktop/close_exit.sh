#!/usr/bin/env bash
# Closing the window through the window manager ends the process within a second, with exit code 0
# and nothing at all on stderr: right after the window appears, while it dances at the starting
# delay, and while it dances at the shortest delay (ticks then cross the close most often). Ctrl+Q
# and Ctrl+W, pressed as a person presses them with the keyboard focus in the delay field, end it
# the same way, dancing or paused.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
# Under AddressSanitizer the leak check runs as the process ends, which on a busy machine takes
# up to a second by itself.
if [ -n "${DESK_SANITIZER:-}" ]; then readonly LIMIT_MS=3000; else readonly LIMIT_MS=1000; fi

# close_case NAME DELAY CHANGES [HOW]: starts the program, types DELAY (none: keep the start's), lets
# the figure change CHANGES times, closes the window (HOW: wm, the window manager's close, the
# default; or keys for xdotool, such as ctrl+q; pause+KEYS pauses first) and checks how the
# process ended.
close_case() {
    local name=$1 delay=$2 changes=$3 how=${4:-wm} start rc seen
    desk_start_program
    [ "$delay" = none ] || desk_type_delay "$delay"
    if [ "$changes" != 0 ]; then
        desk_record "$DESK_ARTEFACTS/samples-$name.txt" "$(desk_figure_region)" "$changes" 10000
        read -r seen _ < <(desk_pace "$DESK_ARTEFACTS/samples-$name.txt")
        [ "$seen" -ge "$changes" ] || fail "$name: the figure changed only $seen times before the close"
    fi
    if [[ $how == pause+* ]]; then
        xdotool key --clearmodifiers Pause || fail "$name: xdotool could not press Pause"
        how=${how#pause+}
    fi
    desk_shot "$name"
    [ "$how" = wm ] || desk_wait_until 5000 desk_focused || fail "$name: the window does not have the keyboard focus"
    # The time counts from the moment the request has gone out (wmctrl or xdotool has sent it and
    # ended) to the process's end, seen without polling: the program's own part, not the tools'
    # start on a busy machine. A process still there after 10 s hangs.
    if [ "$how" = wm ]; then
        wmctrl -i -c "$WIN" || fail "$name: wmctrl could not ask the window manager to close the window"
    else
        xdotool key --clearmodifiers "$how" || fail "$name: xdotool could not press $how"
    fi
    now_ms
    start=$NOW
    desk_wait_exit "$start" 10000
    rc=$DESK_RC
    cp "$DESK_ARTEFACTS/stderr.log" "$DESK_ARTEFACTS/stderr-$name.log"
    [ "$rc" != hang ] || fail "$name: the process still runs 10 s after the window was closed"
    note "$name: ended $DESK_EXIT_MS ms after the close with exit code $rc"
    [ "$DESK_EXIT_MS" -le "$LIMIT_MS" ] || fail "$name: ended $DESK_EXIT_MS ms after the window was closed, expected within $LIMIT_MS ms"
    [ "$rc" = 0 ] || fail "$name: exit code $rc, expected 0"
    [ ! -s "$DESK_ARTEFACTS/stderr.log" ] || fail "$name: the program wrote to stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
}

close_case at-once none 0
close_case dancing-200ms none 3
for round in 1 2 3; do
    close_case dancing-20ms-$round 20 20
done
close_case ctrl-q-at-once none 0 ctrl+q
close_case ctrl-q-dancing-20ms 20 20 ctrl+q
close_case ctrl-w-dancing-20ms 20 20 ctrl+w
close_case ctrl-w-paused 20 20 pause+ctrl+w
note "PASS"
