#!/usr/bin/env bash
# A person pauses the dance and resumes it, on the real program with real input: a click on the
# figure, the Pause key and Ctrl+P, the keyboard focus in the delay field throughout. Paused at
# 20 ms, the figure holds its frame for a second and the field keeps its text; resumed, it dances
# again. A delay typed while paused sets the pace once resumed. Space in the field changes
# nothing: the figure dances on (or stays paused) and the delay stays. The pointer resting over
# the figure brings up its tooltip. The field's text is read as a screen reader reads it, so the
# test runs in a session bus of its own.
#   dbus-run-session -- pause.sh PROGRAM ARTEFACTS_DIR
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools

desk_start_screen
desk_start_accessibility
desk_start_program
desk_wait_settled
desk_wait_on_accessibility_bus

# field_is TEXT: the delay field shows TEXT.
field_is() { [ "$(reader read "$DESK_APP_PID" | awk -F'\t' '$1 == "spin button" { print $5 }')" = "'$1'" ]; }
field_text() { reader read "$DESK_APP_PID" | awk -F'\t' '$1 == "spin button" { print $5 }'; }

desk_type_delay 20
desk_wait_until 5000 field_is 20 || fail "typing 20 left the field showing $(field_text)"
region=$(desk_figure_region)
read -r fx fy fw fh < <(reader extents "$DESK_APP_PID" | awk -F'\t' '$1 == "label" && $3 == "'\''Dancing figure'\''" { print $2 }')
[ -n "${fh:-}" ] || fail "the figure's place is not known: $(reader extents "$DESK_APP_PID")"

# dancing NAME: the figure changes five times within 3 s.
dancing() {
    local changes
    desk_record "$DESK_ARTEFACTS/$1.txt" "$region" 5 3000
    read -r changes _ < <(desk_pace "$DESK_ARTEFACTS/$1.txt")
    [ "$changes" -ge 5 ]
}
# still NAME: once a frame drawn as the dance paused has landed, the figure stays for a second,
# fifty delays at 20 ms.
still() {
    local changes
    sleep 0.3
    desk_record "$DESK_ARTEFACTS/$1.txt" "$region" 1 1000
    read -r changes _ < <(desk_pace "$DESK_ARTEFACTS/$1.txt")
    [ "$changes" -eq 0 ]
}

# toggle WAY: pauses or resumes the dance as a person would.
toggle() {
    case $1 in
    click)
        # Click, then away at once, before the figure's tooltip would cover it.
        xdotool mousemove --sync $((fx + fw / 2)) $((fy + fh / 2)) click 1 mousemove --sync 2 2 ||
            fail "xdotool could not click the figure"
        ;;
    pause-key) xdotool key --clearmodifiers Pause || fail "xdotool could not press Pause" ;;
    ctrl-p) xdotool key --clearmodifiers ctrl+p || fail "xdotool could not press Ctrl+P" ;;
    esac
}

desk_wait_until 5000 desk_focused || fail "the window does not have the keyboard focus"
dancing start || fail "the figure does not dance at 20 ms"
for way in click pause-key ctrl-p; do
    toggle "$way"
    still "paused-$way" || fail "paused by $way, the figure still moves"
    desk_shot "paused-$way"
    field_is 20 || fail "paused by $way, the field shows $(field_text), not 20"
    toggle "$way"
    dancing "resumed-$way" || fail "resumed by $way, the figure does not dance"
    field_is 20 || fail "resumed by $way, the field shows $(field_text), not 20"
    note "$way pauses and resumes"
done

# Space in the field changes nothing, dancing or paused.
xdotool key --clearmodifiers space || fail "xdotool could not press Space"
dancing space-dancing || fail "Space in the field stopped the dance"
field_is 20 || fail "Space in the field made it show $(field_text)"
toggle pause-key
still paused-before-space || fail "paused by the Pause key, the figure still moves"
xdotool key --clearmodifiers space || fail "xdotool could not press Space"
still space-paused || fail "Space in the field resumed the dance"
field_is 20 || fail "Space in the field made it show $(field_text)"
note "Space changes nothing"

# A delay typed while paused sets the pace once resumed.
desk_type_delay 500
desk_wait_until 5000 field_is 500 || fail "typing 500 while paused left the field showing $(field_text)"
still typed-while-paused || fail "typing a delay resumed the dance"
toggle ctrl-p
desk_record "$DESK_ARTEFACTS/samples-500.txt" "$region" 6 $((500 * 6 * 2 + 3000))
read -r changes median shortest gap < <(desk_pace "$DESK_ARTEFACTS/samples-500.txt")
note "resumed at 500 ms: $changes changes, median interval $median ms, shortest $shortest ms (sampling gap up to $gap ms)"
[ "$changes" -ge 6 ] || fail "only $changes changes after resuming at a delay of 500 ms"
[ "$median" -ge 450 ] || fail "resumed, the figure changes every $median ms, faster than the 500 ms typed while paused"
[ "$median" -le 1000 ] || fail "resumed, the figure changes every $median ms, far slower than the 500 ms typed while paused"

# Resting over the figure, the pointer brings up its tooltip: a window of the program's own that
# the window manager does not frame. What it says is checked in-process; here it is kept as a
# screenshot.
tooltip_up() {
    local w
    for w in $(xdotool search --onlyvisible --class quoltera 2>/dev/null); do
        [ "$w" != "$WIN" ] && xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
xdotool mousemove --sync $((fx + fw / 2)) $((fy + fh / 2)) sleep 0.2 \
    mousemove --sync $((fx + fw / 2 + 2)) $((fy + fh / 2 + 2)) || fail "xdotool mousemove failed"
desk_wait_until 5000 tooltip_up || fail "no tooltip over the figure"
desk_shot_screen tooltip
note "PASS"
