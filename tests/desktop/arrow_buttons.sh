#!/usr/bin/env bash
# Clicking the delay field's arrow buttons changes the pace of the dance: from a typed 1000 ms,
# 50 clicks down give 500 ms, then 25 clicks up give 750 ms.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
desk_start_program
region=$(desk_figure_region)

# measure NAME DELAY: records at least six changes and checks that they come about DELAY ms apart;
# sets MEDIAN.
measure() {
    local changes shortest gap
    desk_record "$DESK_ARTEFACTS/samples-$1.txt" "$region" 7 $(($2 * 7 * 2 + 3000))
    desk_shot "$1"
    read -r changes MEDIAN shortest gap < <(desk_pace "$DESK_ARTEFACTS/samples-$1.txt")
    note "$1: $changes changes, median interval $MEDIAN ms, shortest $shortest ms (expected $2 ms; sampling gap up to $gap ms)"
    [ "$changes" -ge 7 ] || fail "$1: only $changes changes at an expected delay of $2 ms"
    [ "$MEDIAN" -ge $(($2 * 9 / 10)) ] || fail "$1: the figure changes every $MEDIAN ms, faster than the expected $2 ms"
    [ "$MEDIAN" -le $(($2 * 2)) ] || fail "$1: the figure changes every $MEDIAN ms, far slower than the expected $2 ms"
    [ "$shortest" -ge $(($2 - 2 * gap - 20)) ] || fail "$1: one picture stayed only $shortest ms at a delay of $2 ms"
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
