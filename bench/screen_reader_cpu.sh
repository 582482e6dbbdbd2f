#!/usr/bin/env bash
# What a screen reader costs while the figure dances at 20 ms with the keyboard focus in the delay
# field: the CPU of the program alone, then of the program and of Orca (Debian's screen reader)
# together, then of both once the Pause key has been pressed. Each as a percentage of one core,
# from the nanoseconds on the CPU of all their threads (/proc/PID/task/*/schedstat), over
# SECONDS of wall time (default 30). Not a test and not part of scripts/bench: Orca is no
# dependency of the build; install it with `apt-get install --no-install-recommends orca`.
#   dbus-run-session -- bench/screen_reader_cpu.sh PROGRAM [SECONDS]
# Orca's speech is kept in build/bench/screen_reader/orca.txt (its SPEECH OUTPUT lines).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${2:-30}
source "$here/tests/desktop/lib.sh" "${1:?usage: screen_reader_cpu.sh PROGRAM [SECONDS]}" \
    "$here/build/bench/screen_reader"
desk_require_tools
command -v orca >/dev/null || fail "orca is not installed (apt-get install --no-install-recommends orca)"

# Nanoseconds that process PID has spent on the CPU, all its threads together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }

# measure LABEL PID...: the CPU of each PID over the next $seconds seconds, in % of one core.
measure() {
    local label=$1 pid start end line=''
    shift
    declare -A before
    for pid in "$@"; do before[$pid]=$(cpu_ns "$pid"); done
    now_ms
    start=$NOW
    sleep "$seconds"
    now_ms
    end=$NOW
    for pid in "$@"; do
        line+=" $(tr -d '\0' <"/proc/$pid/comm") $(awk -v a="${before[$pid]}" -v b="$(cpu_ns "$pid")" \
            -v ms=$((end - start)) 'BEGIN { printf "%.2f %%", (b - a) / (ms * 1e4) }')"
    done
    note "$label:$line (over $(((end - start) / 1000)) s; load average $(cut -d' ' -f1-3 /proc/loadavg))"
}

at_20ms() {
    desk_start_program
    desk_wait_settled
    desk_type_delay 20
    sleep 3 # whatever typing set off has passed
}

note "$(orca --version), load average $(cut -d' ' -f1-3 /proc/loadavg)"
desk_start_screen
desk_start_accessibility

at_20ms
measure "dancing at 20 ms, no screen reader" "$DESK_APP_PID"
kill "$DESK_APP_PID"
desk_wait_exit 0 5000

# Orca first, so that it meets the window as it opens, as a person's screen reader would.
ORCA_HOME=$(mktemp -d)
HOME=$ORCA_HOME orca --debug-file="$DESK_ARTEFACTS/orca-debug.txt" >"$DESK_ARTEFACTS/orca.log" 2>&1 &
orca_pid=$!
# Orca may linger after it has shut down on the request to end: what is left after 3 s is killed.
stop_orca() {
    kill "$orca_pid" 2>/dev/null
    for _ in $(seq 30); do desk_alive "$orca_pid" && sleep 0.1 || break; done
    kill -KILL "$orca_pid" 2>/dev/null
    wait "$orca_pid" 2>/dev/null
    rm -rf -- "$ORCA_HOME"
}
trap 'stop_orca; desk_cleanup' EXIT
sleep 5
desk_alive "$orca_pid" || fail "orca ended: $(cat "$DESK_ARTEFACTS/orca.log")"
at_20ms
spoke() { grep -q 'SPEECH OUTPUT' "$DESK_ARTEFACTS/orca-debug.txt" 2>/dev/null; }
desk_wait_until 10000 spoke || fail "orca has said nothing"
measure "dancing at 20 ms, with Orca" "$DESK_APP_PID" "$orca_pid"
xdotool key --clearmodifiers Pause
sleep 2
measure "after the Pause key, with Orca" "$DESK_APP_PID" "$orca_pid"
grep 'SPEECH OUTPUT' "$DESK_ARTEFACTS/orca-debug.txt" >"$DESK_ARTEFACTS/orca.txt"
note "Orca said: $(sed 's/.*SPEECH OUTPUT: //' "$DESK_ARTEFACTS/orca.txt" | tr '\n' ' ')"
