#!/usr/bin/env bash
# How long the test command takes on this machine, as a fresh clone meets it: clones COMMIT
# (default HEAD) into a scratch folder (no build, no CTest timings, no fuzz corpus), runs that
# commit's own scripts/test there, whose summary gives each stage's times and tests, and adds the
# command's wall time, the processor time it and its children used and the processor time that
# everything on the machine used meanwhile (from /proc/stat, in core-seconds), with the load
# average before and after. Not a test and not part of scripts/test or scripts/bench; exits as
# the command does.
#   bench/test_stages.sh [SCRATCH_DIR [COMMIT]]   (default: build/test-stages; emptied first)
set -u -o pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$here/build/test-stages}
rm -rf -- "$scratch"
git clone --quiet --no-checkout "$here" "$scratch/source" && cd "$scratch/source" &&
    git checkout --quiet "$(git -C "$here" rev-parse "${2:-HEAD}")" || exit 1

# Core-seconds that the machine has been busy since it started: every field of /proc/stat's cpu
# line but idle, iowait and the time a hypervisor took (steal).
busy() { awk -v hz="$(getconf CLK_TCK)" '/^cpu / { print ($2 + $3 + $4 + $7 + $8) / hz }' /proc/stat; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs);" \
    "commit $(git rev-parse --short HEAD); load average $(cut -d' ' -f1-3 /proc/loadavg)"
before=$(busy) start=$EPOCHREALTIME
/usr/bin/time -f '%U %S' -o "$scratch/cpu" scripts/test </dev/null 2>&1 | tee "$scratch/test-command.log"
rc=${PIPESTATUS[0]}
awk -v took="$start $EPOCHREALTIME" -v busy="$before $(busy)" -v cpu="$(tail -n 1 "$scratch/cpu")" \
    -v rc="$rc" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
        split(took, t); split(busy, b); split(cpu, c)
        printf "the test command: %.1f s, exit code %s; its processor time %.0f core-s; the machine'\''s" \
            " meanwhile %.0f core-s; load average at the end %s\n", t[2] - t[1], rc, c[1] + c[2], b[2] - b[1], load
    }'
exit "$rc"
