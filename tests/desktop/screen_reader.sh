#!/usr/bin/env bash
# A screen reader, through AT-SPI, finds the window as a frame named by its title; the figure
# with its description; the delay field as a spin button named "Delay (ms):" by its caption,
# with value 200, minimum 20, maximum 5000 and step 10; and no unnamed button. One wheel notch up
# over the field makes it 210; it hears the Up key's step to 220 announced; setting the value to
# 500 through AT-SPI shows 500 and slows the dance to 500 ms a frame. At 20 ms the figure, named
# "Dancing figure", sends no name change in 6 s while it dances; the Pause key is announced once,
# as its description that says it is paused and how to resume, and resuming once. Written through AT-SPI, 1e12
# shows 5000, -1e12 shows 20 and the text "abc" is refused.
#   dbus-run-session -- screen_reader.sh PROGRAM ARTEFACTS_DIR
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools

desk_start_screen
desk_start_accessibility

desk_start_program
desk_wait_settled
desk_wait_on_accessibility_bus
note "accessible tree:"
note "$(cat "$DESK_ARTEFACTS/tree.txt")"

# expect DESCRIPTION AWK_CONDITION: some line of the tree meets the condition ($1 role, $2 name,
# $3 description, $4 "value min max step", $5 text, $6 labelled by).
expect() {
    awk -F'\t' "$2 { found = 1 } END { exit !found }" "$DESK_ARTEFACTS/tree.txt" ||
        fail "the screen reader finds no $1"
}
expect "frame named \"$DESK_TITLE\"" "\$1 == \"frame\" && \$2 == \"'$DESK_TITLE'\""
readonly DANCING="dancing figure; click, or press Pause or Ctrl+P, to pause the dance" PAUSED="dancing figure, paused; click, or press Pause or Ctrl+P, to resume the dance"
expect "figure named \"Dancing figure\", described as a dancing figure and how to pause it" \
    "\$1 == \"label\" && \$2 == \"'Dancing figure'\" && \$3 == \"'$DANCING'\""
expect "spin button named \"Delay (ms):\" showing 200, value 200, from 20 to 5000 in steps of 10" \
    "\$1 == \"spin button\" && \$2 == \"'Delay (ms):'\" && \$4 == \"200 20 5000 10\" && \$5 == \"'200'\""
expect "spin button labelled by its caption" "\$1 == \"spin button\" && \$6 == \"['Delay (ms):']\""
unnamed=$(awk -F'\t' '$1 ~ /button/ && $1 != "spin button" && $2 == "'\'''\''"' "$DESK_ARTEFACTS/tree.txt")
[ -z "$unnamed" ] || fail "unnamed buttons: $unnamed"

# shows VALUE: the spin button's value and text are VALUE.
shows() { reader read "$DESK_APP_PID" | awk -F'\t' -v v="$1" '$1 == "spin button" && $4 == v " 20 5000 10" && $5 == "'\''" v "'\''" { ok = 1 } END { exit !ok }'; }

# One notch of the wheel over the middle of the field.
desk_geometry
xdotool mousemove --sync $((CX + DESK_FIELD_LEFT + DESK_FIELD_W / 3)) $((CY + DESK_FIELD_TOP + DESK_FIELD_H / 2)) click 4 ||
    fail "xdotool could not turn the wheel"
desk_wait_until 5000 shows 210 || fail "one wheel notch up did not turn 200 into 210: $(reader read "$DESK_APP_PID" | grep 'spin button')"

# The Up key's step is announced.
desk_wait_until 5000 desk_focused || fail "the window does not have the keyboard focus"
heard=$(reader hear "$DESK_APP_PID" xdotool key --clearmodifiers Up) || fail "listening failed"
note "heard after the Up key: $(echo $heard)"
[ "$(echo $heard)" = 220 ] || fail "the Up key's step was announced as \"$(echo $heard)\", not 220"

# Set through the screen reader, the delay is shown and taken.
reader set "$DESK_APP_PID" 500 || fail "setting the value through AT-SPI failed"
desk_wait_until 5000 shows 500 || fail "after setting 500 through AT-SPI the field does not show 500"
desk_shot set-500
desk_check_pace set-500 500

# At 20 ms the figure dances for 6 s without a name change, as a listener on the bus counts; then
# the Pause key is announced once, through the figure's description.
desk_type_delay 20
desk_wait_until 5000 shows 20 || fail "typing 20 did not set the delay to 20"
reader listen "$DESK_APP_PID" 6 xdotool key --clearmodifiers Pause >"$DESK_ARTEFACTS/listened.txt" &
listener=$!
desk_record "$DESK_ARTEFACTS/samples-20.txt" "$(desk_figure_region)" 1000 5500
wait "$listener" || fail "listening failed: $(cat "$DESK_ARTEFACTS/listened.txt")"
note "heard over 6 s at 20 ms, then at the Pause key: $(tr '\n' ';' <"$DESK_ARTEFACTS/listened.txt")"
read -r changes median shortest gap < <(desk_pace "$DESK_ARTEFACTS/samples-20.txt")
note "meanwhile at 20 ms: $changes changes of the figure seen, median interval $median ms (sampling gap up to $gap ms)"
[ "$changes" -ge 20 ] || fail "the figure changed only $changes times in 5.5 s at 20 ms: it did not dance while the listener listened"
grep -qx 'names 0' "$DESK_ARTEFACTS/listened.txt" || fail "the figure sent name changes while it danced: $(cat "$DESK_ARTEFACTS/listened.txt")"
grep -qxF "descriptions ['$PAUSED']" "$DESK_ARTEFACTS/listened.txt" ||
    fail "pausing was not announced once as '$PAUSED': $(cat "$DESK_ARTEFACTS/listened.txt")"
reader read "$DESK_APP_PID" >"$DESK_ARTEFACTS/tree-paused.txt"
awk -F'\t' -v d="'$PAUSED'" '$1 == "label" && $2 == "'\''Dancing figure'\''" && $3 == d { ok = 1 } END { exit !ok }' \
    "$DESK_ARTEFACTS/tree-paused.txt" || fail "the paused figure is not found by its name and description: $(grep label "$DESK_ARTEFACTS/tree-paused.txt")"
desk_shot paused
heard=$(reader listen "$DESK_APP_PID" 0.5 xdotool key --clearmodifiers Pause) || fail "listening failed"
note "heard at the Pause key again: $(echo $heard)"
grep -qxF "descriptions ['$DANCING']" <<<"$heard" || fail "resuming was not announced once as '$DANCING': $heard"

# Values and text written as a screen reader writes them land where the field's rules say.
for written in 1e12:5000 -1e12:20 inf:5000 -inf:20; do
    reader set "$DESK_APP_PID" "${written%%:*}" || fail "setting ${written%%:*} through AT-SPI failed"
    desk_wait_until 5000 shows "${written#*:}" ||
        fail "after setting ${written%%:*} through AT-SPI the field does not show ${written#*:}: $(reader read "$DESK_APP_PID" | grep 'spin button')"
done
reader settext "$DESK_APP_PID" abc || fail "setting the text through AT-SPI failed"
desk_wait_until 1000 shows 20 || fail "setting the text abc through AT-SPI was not refused: $(reader read "$DESK_APP_PID" | grep 'spin button')"
reader read "$DESK_APP_PID" | grep -q "'abc'" && fail "the field took the text abc from AT-SPI"
note "PASS"
