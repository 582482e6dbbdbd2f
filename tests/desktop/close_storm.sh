#!/usr/bin/env bash
# Closing through the window manager at a random moment of the dance never hangs and always ends
# with exit code 0 and a silent stderr: 50 times at a typed delay of 20 ms, and 20 times at a typed
# 1 ms, where a tick is nearly always on its way when the close comes. The moments come from a
# seed that the log shows; DESK_STORM_SEED=N repeats a run.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen

seed=${DESK_STORM_SEED:-$((EPOCHSECONDS % 32768))}
RANDOM=$seed
note "seed $seed"
readonly HANG_MS=2000

# storm DELAY ROUNDS
storm() {
    local delay=$1 rounds=$2 round wait_ms slowest=0
    for round in $(seq "$rounds"); do
        desk_start_program
        desk_type_delay "$delay"
        wait_ms=$((RANDOM % 500))
        sleep "0.$(printf '%03d' "$wait_ms")"
        # Timed from the request sent, so that wmctrl's own start on a busy machine does not count.
        wmctrl -i -c "$WIN" || fail "$delay ms, round $round: wmctrl could not ask for the close"
        now_ms
        desk_wait_exit "$NOW" "$HANG_MS"
        [ "$DESK_RC" != hang ] || fail "$delay ms, round $round (closed $wait_ms ms after typing): still running $HANG_MS ms after the close"
        [ "$DESK_RC" = 0 ] || fail "$delay ms, round $round (closed $wait_ms ms after typing): exit code $DESK_RC; stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
        [ ! -s "$DESK_ARTEFACTS/stderr.log" ] || fail "$delay ms, round $round: the program wrote to stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
        [ "$DESK_EXIT_MS" -le "$slowest" ] || slowest=$DESK_EXIT_MS
    done
    note "$delay ms: $rounds closes, each exit 0; the slowest ended $slowest ms after its close"
}

storm 20 50
storm 1 20
note "PASS"
