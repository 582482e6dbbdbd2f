#!/usr/bin/env bash
# The figure changes about every 200 ms from the start; after a new delay is typed into the field
# it changes at that pace, shows 16 distinct pictures and repeats them in the same order.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen
desk_start_program
region=$(desk_figure_region)

# The first seconds at the starting delay; judged below, once the cycle of pictures is known.
desk_record "$DESK_ARTEFACTS/samples-200.txt" "$region" 1000 4000
desk_shot start

# Slow the dance down far enough that the samples see every picture, however slowly a sample comes.
cost=$(desk_sample_cost "$region")
delay=$((cost * 10))
[ "$delay" -ge 500 ] || delay=500
[ "$delay" -le 5000 ] || delay=5000
note "one sample takes up to $cost ms; typing a delay of $delay ms"
desk_type_delay "$delay"
desk_record "$DESK_ARTEFACTS/samples-typed.txt" "$region" 34 $((delay * 34 * 2 + 5000))
desk_shot typed

read -r changes median shortest gap < <(desk_pace "$DESK_ARTEFACTS/samples-typed.txt")
note "typed $delay ms: $changes changes, median interval $median ms, shortest $shortest ms, longest sampling gap $gap ms"
[ "$changes" -ge 34 ] || fail "only $changes changes in $((delay * 34 * 2 + 5000)) ms at a typed delay of $delay ms"
[ "$gap" -lt "$delay" ] || fail "sampling stalled for $gap ms, longer than a frame: the recording may have missed pictures"
[ "$median" -ge $((delay * 9 / 10)) ] || fail "the figure changes every $median ms, faster than the typed $delay ms"
[ "$median" -le $((delay * 2)) ] || fail "the figure changes every $median ms, far slower than the typed $delay ms"
[ "$shortest" -ge $((delay - 2 * gap - 20)) ] || fail "one picture stayed only $shortest ms at a delay of $delay ms"

# The runs after the first are whole pictures; 16 distinct ones, then the same again in order.
desk_runs "$DESK_ARTEFACTS/samples-typed.txt" | awk 'NR > 1 { print $2 }' >"$DESK_ARTEFACTS/sequence.txt"
distinct_cycle=$(head -n 16 "$DESK_ARTEFACTS/sequence.txt" | sort -u | wc -l)
distinct_all=$(sort -u "$DESK_ARTEFACTS/sequence.txt" | wc -l)
[ "$distinct_cycle" = 16 ] || fail "the first 16 pictures hold $distinct_cycle distinct ones, expected 16"
[ "$distinct_all" = 16 ] || fail "the recording holds $distinct_all distinct pictures, expected 16"
mismatch=$(awk '{ s[NR] = $1 } END { for (i = 17; i <= NR; i++) if (s[i] != s[i - 16]) { print i; exit } }' \
    "$DESK_ARTEFACTS/sequence.txt")
[ -z "$mismatch" ] || fail "picture $mismatch differs from picture $((mismatch - 16)), 16 changes earlier"
note "16 distinct pictures, repeated in order over $(wc -l <"$DESK_ARTEFACTS/sequence.txt") changes"

# The starting pace, from the first recording: place each picture in the cycle and count the steps
# the dance took from the first change seen to the last. A slow sample may see several steps at
# once, but never more than the frames that fit between it and the sample before (one each
# 180 ms, and two more for the time a sample itself takes; never fewer than 3): anything else is a
# jump back or a skip.
read -r steps elapsed backwards < <(awk '
    NR == FNR { index_of[$1] = (NR - 1) % 16; next }
    !($2 in index_of) { next }
    $2 != last {
        i = index_of[$2]
        if (last != "") {
            step = (i - prev + 16) % 16
            allowed = int(($1 - sampled) / 180) + 2
            if (step > (allowed > 3 ? allowed : 3)) backwards++
            if (first == "") first = $1; else steps += step
        }
        t = $1; prev = i; last = $2
    }
    { sampled = $1 }
    END { printf "%d %d %d\n", steps, t - first, backwards + 0 }' \
    "$DESK_ARTEFACTS/sequence.txt" "$DESK_ARTEFACTS/samples-200.txt")
[ "$steps" -ge 8 ] || fail "at the starting delay the figure made only $steps steps in 4 s"
[ "$backwards" = 0 ] || fail "at the starting delay the figure jumped back or skipped ahead $backwards times"
interval=$((elapsed / steps))
note "starting delay: $steps steps in $elapsed ms, $interval ms a step"
[ "$interval" -ge 180 ] || fail "at the starting delay the figure changes every $interval ms, faster than 200 ms"
[ "$interval" -le 400 ] || fail "at the starting delay the figure changes every $interval ms, far slower than 200 ms"
[ $((median * 10)) -ge $((interval * 15)) ] || fail "typing $delay did not slow the dance ($interval ms, then $median ms)"
note "PASS"
