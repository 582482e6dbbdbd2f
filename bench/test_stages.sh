#!/usr/bin/env bash
# How long each stage of the test command takes on this machine, as a fresh clone meets it: clones
# the committed HEAD into a scratch folder (no build, no CTest timings, no fuzz corpus), then runs
# each stage as scripts/test does (configure, build, CTest) and prints, for each, the build's and
# CTest's wall time, the processor time that the configure and the build used (their own, so a
# busy machine changes it little), the processor time that everything on the machine used during
# CTest (from /proc/stat, in core-seconds), the tests that passed, and CTest's three longest
# tests. The
# window-manager matrix is timed too, apart from the four stages. Not a test and not part of
# scripts/test or scripts/bench; it needs the packages scripts/deps installs. About 20 minutes on
# two cores. Exits 1 when a stage failed.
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
logs=$scratch/logs
mkdir -p "$logs"

# Core-seconds that the machine has been busy since it started: every field of /proc/stat's cpu
# line but idle, iowait and the time a hypervisor took (steal), in clock ticks.
busy_ticks() {
    local _cpu user nice system idle iowait irq softirq _rest
    read -r _cpu user nice system idle iowait irq softirq _rest </proc/stat
    echo $((user + nice + system + irq + softirq))
}
ticks_per_second=$(getconf CLK_TCK)
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs);" \
    "commit $(git rev-parse --short HEAD); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-16s %9s %11s %9s %13s  %s\n' stage "build (s)" "build (cpu)" "CTest (s)" "busy (core-s)" tests
failed='' four=0 builds=0
for preset in asan-ubsan tsan fuzz default window-managers; do
    build=- cpu=-
    if [ "$preset" != window-managers ]; then
        start=$EPOCHREALTIME
        /usr/bin/time -f '%U %S' -o "$logs/cpu-$preset" bash -c \
            'cmake --preset "$1" && cmake --build --preset "$1"' - "$preset" >"$logs/build-$preset.log" 2>&1 ||
            { echo "$preset: the build failed (see $logs/build-$preset.log)"; failed+=" $preset"; continue; }
        build=$(seconds_since "$start")
        cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$logs/cpu-$preset")
        builds=$(awk -v a="$builds" -v b="$build" 'BEGIN { printf "%.1f", a + b }')
    fi
    before=$(busy_ticks)
    start=$EPOCHREALTIME
    ctest --preset "$preset" >"$logs/ctest-$preset.log" 2>&1 || failed+=" $preset"
    took=$(seconds_since "$start")
    busy=$(awk -v t=$(($(busy_ticks) - before)) -v hz="$ticks_per_second" 'BEGIN { printf "%.0f", t / hz }')
    [ "$preset" = window-managers ] || four=$(awk -v a="$four" -v b="$took" 'BEGIN { printf "%.1f", a + b }')
    tests=$(grep -E -o '[0-9]+ tests failed out of [0-9]+' "$logs/ctest-$preset.log" |
        awk '{ printf "%d of %d passed", $6 - $1, $6 }')
    printf '%-16s %9s %11s %9s %13s  %s\n' "$preset" "$build" "$cpu" "$took" "$busy" "${tests:-no count (see the log)}"
    # CTest's lines "N/M Test #K: NAME .... Passed S sec", longest first.
    grep -E '^ *[0-9]+/[0-9]+ Test +#' "$logs/ctest-$preset.log" |
        awk '{ print $(NF - 1), $4 }' | sort -g -r | head -n 3 | awk '{ printf "%18s %7.1f s  %s\n", "", $1, $2 }'
done
echo "the four stages' builds: $builds s; their CTest time: $four s; logs in $logs"
[ -z "$failed" ] || { echo "failed:$failed"; exit 1; }
