#!/usr/bin/env bash
# Clicking the delay field's arrow buttons changes the pace of the dance: from a typed 1000 ms,
# 50 clicks down give 500 ms, then 25 clicks up give 750 ms.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
desk_start_program

# measure NAME DELAY: the figure changes about DELAY ms apart, and no picture stays much shorter;
# sets MEDIAN.
measure() {
    desk_check_pace "$1" "$2"
    desk_shot "$1"
    [ "$SHORTEST" -ge $(($2 - 2 * GAP - 20)) ] || fail "$1: one picture stayed only $SHORTEST ms at a delay of $2 ms"
}

desk_type_delay 1000
measure typed-1000 1000
slow=$MEDIAN
desk_click_arrow down 50
measure down-to-500 500
fast=$MEDIAN
[ $((fast * 10)) -le $((slow * 7)) ] || fail "50 clicks on the down arrow did not speed the dance up ($slow ms, then $fast ms)"
desk_click_arrow up 25
measure up-to-750 750
[ $((MEDIAN * 10)) -ge $((fast * 13)) ] || fail "25 clicks on the up arrow did not slow the dance down ($fast ms, then $MEDIAN ms)"
note "PASS"
