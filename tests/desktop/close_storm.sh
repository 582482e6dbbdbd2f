#!/usr/bin/env bash
# Closing through the window manager at a random moment of the dance never hangs and always ends
# with exit code 0 and a silent stderr: 50 times at a typed delay of 20 ms, and 20 times at a typed
# 1 ms, where a tick is nearly always on its way when the close comes. The rounds run in two lanes
# side by side, each on an X screen of its own with half of each delay's rounds: a round spends
# much of its time waiting (for the window, the typing, the moment, the end), and the other lane
# fills those waits. It does not halve the storm: under AddressSanitizer the program's starts and
# ends keep the processors busy by themselves. The moments come from a seed that the log shows;
# DESK_STORM_SEED=N repeats a run.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools

seed=${DESK_STORM_SEED:-$((EPOCHSECONDS % 32768))}
note "seed $seed"
# A process still there this long after the close hangs; under AddressSanitizer the leak check
# runs as it ends, which on a busy machine takes up to a second by itself.
if [ -n "${DESK_SANITIZER:-}" ]; then readonly HANG_MS=3000; else readonly HANG_MS=2000; fi

# storm LANE DELAY ROUNDS
storm() {
    local lane=$1 delay=$2 rounds=$3 round wait_ms slowest=0 at
    for round in $(seq "$rounds"); do
        desk_start_program
        desk_type_delay "$delay"
        wait_ms=$((RANDOM % 500))
        at="lane $lane, $delay ms, round $round (closed $wait_ms ms after typing)"
        sleep "0.$(printf '%03d' "$wait_ms")"
        # Timed from the request sent, so that wmctrl's own start on a busy machine does not count.
        wmctrl -i -c "$WIN" || fail "$at: wmctrl could not ask for the close"
        now_ms
        desk_wait_exit "$NOW" "$HANG_MS"
        [ "$DESK_RC" != hang ] || fail "$at: still running $HANG_MS ms after the close"
        [ "$DESK_RC" = 0 ] || fail "$at: exit code $DESK_RC; stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
        [ ! -s "$DESK_ARTEFACTS/stderr.log" ] || fail "$at: the program wrote to stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
        [ "$DESK_EXIT_MS" -le "$slowest" ] || slowest=$DESK_EXIT_MS
    done
    note "lane $lane, $delay ms: $rounds closes, each exit 0; the slowest ended $slowest ms after its close"
}

# lane N: a screen of its own, with its own moments from the seed, and half of each delay's rounds.
# A subshell: it stops what it started on every way out, as the test does.
lane() {
    trap desk_cleanup EXIT
    trap 'exit 130' INT TERM HUP
    DESK_ARTEFACTS=$DESK_ARTEFACTS/lane-$1
    RANDOM=$((seed * 2 + $1))
    desk_start_screen
    storm "$1" 20 25
    storm "$1" 1 10
}

lanes=()
stop_lanes() {
    [ "${#lanes[@]}" = 0 ] || kill "${lanes[@]}" 2>/dev/null
    wait
}
trap 'stop_lanes; desk_cleanup' EXIT
for n in 1 2; do
    lane "$n" &
    lanes+=($!)
done
failed=''
for n in 1 2; do
    wait "${lanes[n - 1]}" || failed+=" $n"
done
lanes=()
[ -z "$failed" ] || fail "lane$failed failed (see above)"
note "PASS"
