#!/usr/bin/env bash
# How long the test command takes on this machine, as a fresh clone meets it: clones the committed
# HEAD into a scratch folder (no build, no CTest timings, no fuzz corpus), runs that commit's own
# scripts/test there and prints its wall time, the processor time it used (its own and its
# children's), the processor time that everything on the machine used meanwhile (from /proc/stat,
# in core-seconds), and each stage's build and CTest wall time, the tests that passed and CTest's
# three longest tests. The stages' times come from the command's own summary where it writes one
# (build/test-logs/, where its stages may run side by side), else from when its lines came out
# (a command that runs one stage after another, each headed "=== PRESET ==="), so an older commit
# is measured the same way. Not a test and not part of scripts/test or scripts/bench; it needs
# the packages scripts/deps installs. Exits 1 when the command failed.
# COMMIT (default HEAD) measures another commit the same way, such as the one a change started
# from.
#   bench/test_stages.sh [SCRATCH_DIR [COMMIT]]   (default: build/test-stages; emptied first)
set -u -o pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$here/build/test-stages}
commit=${2:-HEAD}
rm -rf -- "$scratch"
git clone --quiet --no-checkout "$here" "$scratch/source" || exit 1
cd "$scratch/source" || exit 1
git checkout --quiet "$(git -C "$here" rev-parse "$commit")" || exit 1
output=$scratch/test-command.log

# Core-seconds that the machine has been busy since it started: every field of /proc/stat's cpu
# line but idle, iowait and the time a hypervisor took (steal), in clock ticks.
busy_ticks() {
    local _cpu user nice system idle iowait irq softirq _rest
    read -r _cpu user nice system idle iowait irq softirq _rest </proc/stat
    echo $((user + nice + system + irq + softirq))
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs);" \
    "commit $(git rev-parse --short HEAD); load average $(cut -d' ' -f1-3 /proc/loadavg)"
before=$(busy_ticks)
start=$EPOCHREALTIME
# Each line of the command's output with the time it came out.
/usr/bin/time -f '%U %S' -o "$scratch/cpu" scripts/test </dev/null 2>&1 |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$output"
rc=${PIPESTATUS[0]}
took=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
busy=$(awk -v t=$(($(busy_ticks) - before)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.0f", t / hz }')
cpu=$(tail -n 1 "$scratch/cpu" | awk '{ printf "%.0f", $1 + $2 }')
echo "the test command: $took s, exit code $rc; its processor time $cpu core-s;" \
    "the machine's meanwhile $busy core-s; load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"

# CTest's lines "N/M Test #K: NAME .... Passed S sec", longest first.
longest() {
    grep -E '^ *[0-9]+/[0-9]+ Test +#' | awk '{ print $(NF - 1), $4 }' | sort -g -r | head -n 3 |
        awk '{ printf "%18s %7.1f s  %s\n", "", $1, $2 }'
}

printf '%-16s %9s %9s  %s\n' stage "build (s)" "CTest (s)" tests
logs=build/test-logs
if compgen -G "$logs/*.result" >/dev/null; then
    for result in "$logs"/*.result; do
        preset=$(basename "$result" .result)
        build=$(sed -n -E "s/^$preset built in ([0-9.]+) s$/\1/p" "$result")
        # "PRESET: CTest N of M tests passed in S s"
        sed -n -E 's/^([^ ]+): CTest (.*) in ([0-9.]+) s$/\1 \3 \2/p' "$result" |
            while read -r tests seconds count; do
                [ "$tests" = "$preset" ] && shown=${build:--} || shown=-
                printf '%-16s %9s %9s  %s\n' "$tests" "$shown" "$seconds" "$count"
                longest <"$logs/$tests.log"
            done
        grep -h 'FAILED' "$result"
    done
else
    # One stage after another: a stage's build from its heading to CTest's first line, its CTest
    # from there to the next heading or the end.
    awk '
        function close_stage(t) {
            if (name != "") printf "%-16s %9.1f %9.1f  %s\n", name, tested - headed, t - tested, count
        }
        { t = $1; sub(/^[^ ]+ /, "") }
        /^=== .* ===$/ { close_stage(t); name = $2; headed = t; tested = t; count = "no count"; next }
        /^Test project / { tested = t }
        match($0, /[0-9]+ tests? failed out of [0-9]+/) {
            split(substr($0, RSTART, RLENGTH), w, " ")
            count = sprintf("%d of %d tests passed", w[6] - w[1], w[6])
        }
        END { close_stage(t) }
    ' "$output"
    for preset in asan-ubsan tsan fuzz default window-managers; do
        echo "$preset, the longest:"
        cut -d' ' -f2- "$output" | awk -v p="$preset" '/^=== .* ===$/ { on = ($2 == p); next } on' | longest
    done
fi
echo "output in $output"
exit "$rc"
