#!/usr/bin/env bash
# A person pauses the dance and resumes it, on the real program with real input: a click on the
# figure, the Pause key, Ctrl+P and a screen reader's press of the figure, the keyboard focus in
# the delay field throughout. Paused at 20 ms, the figure holds its frame for a second, drawn
# in a colour of its own that no dancing frame has (not one pixel in the text's colour), at a
# contrast of at least 3:1 against the window and a step lighter or darker than dancing; the
# field keeps its text. Resumed, it dances again in the text's colour. The same holds in a dark
# palette, as a desktop's dark theme gives it. A delay typed while paused sets the pace once
# resumed. Space in the field and Ctrl+Shift+P change nothing: the figure dances on (or stays
# paused) and the delay stays. The figure's tooltip and its press say what a click does now: pause
# while it dances, resume while paused. The field's text, the tooltip and the press are reached as
# a screen reader reaches them, so the test runs in a session bus of its own.
# PART is ways (the four ways, the keys that must not pause, a delay typed while paused),
# tooltip-dark (the tooltip, and the dark palette) or all, the default; the build runs the first two
# as two tests, side by side.
#   dbus-run-session -- pause.sh PROGRAM ARTEFACTS_DIR [PART]
source "$(dirname "$0")/lib.sh" "$1" "$2"
PART=${3:-all}
case $PART in
ways | tooltip-dark | all) ;;
*) fail "no part \"$PART\": ways, tooltip-dark or all" ;;
esac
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

# inks NAME [COLOUR]: the figure's picture now, kept as NAME.png, as "BACKGROUND INK CONTRAST
# HOLDS": its commonest colour (the window's), the colour that stands out most from it, the
# contrast ratio of the two as the accessibility guidelines (WCAG 2) reckon it, and whether any
# pixel has COLOUR ("yes" or "no"). Colours as RRGGBB.
inks() {
    import -window "$WIN" -crop "$region" +repage "$DESK_ARTEFACTS/$1.png" || fail "could not take the figure's picture"
    convert "$DESK_ARTEFACTS/$1.png" -format %c histogram:info:- |
        sed -E 's/^ *([0-9]+): *\( *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/' |
        awk -v want="${2:-}" '
            function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
            function ratio(a, b) { return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05) }
            {
                n++; count[n] = $1; hex[n] = sprintf("%02X%02X%02X", $2, $3, $4)
                lum[n] = 0.2126 * lin($2) + 0.7152 * lin($3) + 0.0722 * lin($4)
                if (hex[n] == toupper(want)) holds = 1
                if (count[n] > count[bg]) bg = n
            }
            END {
                for (i = 1; i <= n; i++) if (ratio(lum[i], lum[bg]) > best) { best = ratio(lum[i], lum[bg]); ink = i }
                printf "%s %s %.2f %s\n", hex[bg], hex[ink], best, holds ? "yes" : "no"
            }'
}

# contrast RRGGBB RRGGBB: the contrast ratio of two colours.
contrast() {
    awk -v a="$1" -v b="$2" '
        function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
        function lum(h) { return 0.2126 * lin(hexval(substr(h, 1, 2))) + 0.7152 * lin(hexval(substr(h, 3, 2))) + 0.0722 * lin(hexval(substr(h, 5, 2))) }
        function hexval(h,   i, v) { v = 0; for (i = 1; i <= 2; i++) v = v * 16 + index("0123456789ABCDEF", toupper(substr(h, i, 1))) - 1; return v }
        BEGIN { x = lum(a); y = lum(b); printf "%.2f\n", (x > y ? (x + 0.05) / (y + 0.05) : (y + 0.05) / (x + 0.05)) }'
}

# text_colour: the colour the dancing figure is drawn in, the same in five frames; sets TEXT.
text_colour() {
    local frame ink others=''
    TEXT=''
    for frame in 1 2 3 4 5; do
        read -r _ ink _ _ < <(inks "dancing-$frame")
        [ -z "$TEXT" ] && TEXT=$ink
        [ "$ink" = "$TEXT" ] || others+=" $ink"
        sleep 0.05
    done
    [ -z "$others" ] || fail "the dancing figure is drawn in $TEXT and in$others"
}

# paused_look NAME: the paused figure is drawn in a colour of its own: not one pixel in the text's
# colour TEXT, readable against the window (at least 3:1) and a step away from the text's colour.
paused_look() {
    local background ink ratio holds step
    read -r background ink ratio holds < <(inks "$1" "$TEXT")
    step=$(contrast "$ink" "$TEXT")
    note "$1: the figure in $ink on $background, contrast $ratio:1, $step:1 against the text's $TEXT"
    [ "$holds" = no ] || fail "$1: the paused figure has pixels in the text's colour $TEXT, as a dancing frame has"
    awk -v r="$ratio" 'BEGIN { exit !(r >= 3) }' || fail "$1: the paused figure's contrast is $ratio:1, less than 3:1"
    awk -v r="$step" 'BEGIN { exit !(r >= 1.5) }' || fail "$1: the paused figure's $ink is hardly apart from the text's $TEXT ($step:1)"
}

# dancing_look NAME: the figure is drawn in the text's colour TEXT again.
dancing_look() {
    local ink
    read -r _ ink _ _ < <(inks "$1")
    [ "$ink" = "$TEXT" ] || fail "$1: the dancing figure is drawn in $ink, not in the text's colour $TEXT"
}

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
    screen-reader) reader press "$DESK_APP_PID" || fail "the screen reader could not press the figure" ;;
    esac
}

# press_says DESCRIPTION: the figure's one action is the press, described so.
press_says() { [ "$(reader actions "$DESK_APP_PID")" = "Press"$'\t'"$1" ]; }

# The four ways to pause and resume, the keys that must not, and a delay typed while paused.
pause_ways() {
    desk_wait_until 5000 desk_focused || fail "the window does not have the keyboard focus"
    dancing start || fail "the figure does not dance at 20 ms"
    text_colour
    note "dancing, the figure is drawn in $TEXT"
    press_says "Pause the dance" || fail "dancing, the figure's actions are: $(reader actions "$DESK_APP_PID")"
    for way in click pause-key ctrl-p screen-reader; do
        toggle "$way"
        still "paused-$way" || fail "paused by $way, the figure still moves"
        desk_shot "paused-$way"
        paused_look "paused-look-$way"
        field_is 20 || fail "paused by $way, the field shows $(field_text), not 20"
        press_says "Resume the dance" || fail "paused, the figure's actions are: $(reader actions "$DESK_APP_PID")"
        toggle "$way"
        dancing "resumed-$way" || fail "resumed by $way, the figure does not dance"
        dancing_look "resumed-look-$way"
        field_is 20 || fail "resumed by $way, the field shows $(field_text), not 20"
        press_says "Pause the dance" || fail "resumed, the figure's actions are: $(reader actions "$DESK_APP_PID")"
        note "$way pauses and resumes"
    done

    # Space in the field and Ctrl+Shift+P change nothing, dancing or paused.
    for key in space ctrl+shift+p; do
        xdotool key --clearmodifiers "$key" || fail "xdotool could not press $key"
        dancing "$key-dancing" || fail "$key in the field stopped the dance"
        field_is 20 || fail "$key in the field made it show $(field_text)"
    done
    toggle pause-key
    still paused-before-space || fail "paused by the Pause key, the figure still moves"
    for key in space ctrl+shift+p; do
        xdotool key --clearmodifiers "$key" || fail "xdotool could not press $key"
        still "$key-paused" || fail "$key in the field resumed the dance"
        field_is 20 || fail "$key in the field made it show $(field_text)"
    done
    note "Space and Ctrl+Shift+P change nothing"

    # A delay typed while paused sets the pace once resumed.
    desk_type_delay 500
    desk_wait_until 5000 field_is 500 || fail "typing 500 while paused left the field showing $(field_text)"
    still typed-while-paused || fail "typing a delay resumed the dance"
    toggle ctrl-p
    desk_check_pace resumed-at-500 500
}

# The tooltip, dancing and paused, then the paused figure in a dark palette.
tooltip_and_dark_palette() {
    # Resting over the figure, the pointer brings up its tooltip: a window of the program's own that
    # the window manager does not frame, whose words a screen reader reads. It says what a click does
    # now: dancing, pause; paused, resume.
    tooltip_up() {
        local w
        for w in $(xdotool search --onlyvisible --class quoltera 2>/dev/null); do
            [ "$w" != "$WIN" ] && xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && return 0
        done
        return 1
    }
    tooltip_gone() { ! tooltip_up; }
    tooltip_says() { reader read "$DESK_APP_PID" | awk -F'\t' -v t="'$1'" '$1 == "tool tip" && $2 == t { ok = 1 } END { exit !ok }'; }
    hover_figure() {
        xdotool mousemove --sync 2 2 || fail "xdotool mousemove failed"
        desk_wait_until 5000 tooltip_gone || fail "the tooltip does not go"
        xdotool mousemove --sync $((fx + fw / 2)) $((fy + fh / 2)) sleep 0.2 \
            mousemove --sync $((fx + fw / 2 + 2)) $((fy + fh / 2 + 2)) || fail "xdotool mousemove failed"
        desk_wait_until 5000 tooltip_up || fail "no tooltip over the figure"
    }
    for state in dancing paused; do
        case $state in
        dancing) words='Click, or press Pause or Ctrl+P, to pause the dance' ;;
        paused)
            toggle pause-key
            words='Click, or press Pause or Ctrl+P, to resume the dance'
            ;;
        esac
        hover_figure
        desk_wait_until 5000 tooltip_says "$words" ||
            fail "$state, the tooltip does not say \"$words\": $(reader read "$DESK_APP_PID" | grep 'tool tip')"
        desk_shot_screen "tooltip-$state"
    done
    note "the tooltip says what a click does now"

    # In a dark palette, as a desktop's dark theme gives it (here a KDE colour scheme of light text on
    # a dark window, which Qt reads from the desktop's settings), the paused figure stands apart too.
    now_ms
    wmctrl -i -c "$WIN" || fail "wmctrl could not close the window"
    desk_wait_exit "$NOW" 5000
    [ "$DESK_RC" = 0 ] || fail "the program ended with $DESK_RC when closed"
    mkdir -p "$DESK_ARTEFACTS/dark-theme"
    cat >"$DESK_ARTEFACTS/dark-theme/kdeglobals" <<'SCHEME'
[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:View]
BackgroundNormal=27,30,32
ForegroundNormal=252,252,252

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
SCHEME
    DESK_LAUNCH=(env "XDG_CONFIG_HOME=$DESK_ARTEFACTS/dark-theme" QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5)
    desk_start_program
    desk_wait_settled
    desk_type_delay 20
    region=$(desk_figure_region)
    dancing dark-start || fail "in the dark palette, the figure does not dance at 20 ms"
    text_colour
    note "in the dark palette, the dancing figure is drawn in $TEXT"
    [ "$(contrast "$TEXT" 000000)" ] && awk -v r="$(contrast "$TEXT" 000000)" 'BEGIN { exit !(r > 10) }' ||
        fail "the dark palette did not take: the text is $TEXT"
    toggle pause-key
    still dark-paused || fail "in the dark palette, paused, the figure still moves"
    paused_look dark-paused-look
    desk_shot dark-paused
    toggle pause-key
    dancing dark-resumed || fail "in the dark palette, resumed, the figure does not dance"
    dancing_look dark-resumed-look
}

case $PART in
ways) pause_ways ;;
tooltip-dark) tooltip_and_dark_palette ;;
all)
    pause_ways
    tooltip_and_dark_palette
    ;;
esac
note "PASS"
