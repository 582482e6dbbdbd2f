#!/usr/bin/env bash
# Under a window manager the window opens at the layout's outer size, centred on the work area, and
# is maximised, restored, made full screen, minimised and
# brought back as a person's title-bar buttons and keys ask for it, beside a window made of Qt's
# stock widgets that is driven the same way in the same run. After every step, once both windows
# have settled, the program's window has the stock window's state and, maximised or full screen,
# its size and place; minimised or back in the normal state it has its start size and place, and
# back, its controls stand where they stood at start and it looks exactly as it did (its fonts
# included), the figure held still by the Pause key. The controls' places are read as a screen reader reads them, so the test runs in
# a session bus of its own.
#   dbus-run-session -- window_states.sh PROGRAM ARTEFACTS_DIR STOCK_WINDOW WINDOW_MANAGER
source "$(dirname "$0")/lib.sh" "$@"
STOCK_WINDOW=${3:?usage: window_states.sh PROGRAM ARTEFACTS_DIR STOCK_WINDOW WINDOW_MANAGER}
DESK_WM=${4:?usage: window_states.sh PROGRAM ARTEFACTS_DIR STOCK_WINDOW WINDOW_MANAGER}

# The steps, under each window manager: three round trips through maximised, one through full
# screen and one through minimised; openbox's title bar also toggles maximised on a double click.
readonly ROUND_TRIPS="maximise restore fullscreen unfullscreen minimise unminimise maximise restore maximise restore"
declare -A STEPS=(
    [openbox]="$ROUND_TRIPS titlebar titlebar titlebar titlebar"
    [metacity]="$ROUND_TRIPS"
    [xfwm4]="$ROUND_TRIPS"
    [icewm]="$ROUND_TRIPS"
    [fluxbox]="$ROUND_TRIPS"
    [mutter]="$ROUND_TRIPS"
    [kwin_x11]="$ROUND_TRIPS"
)
[ -n "${STEPS[$DESK_WM]:-}" ] || fail "no steps for the window manager \"$DESK_WM\""
readonly STOCK_TITLE='Stock window'
readonly SETTLED_MS=1000 # a window has settled once its state and geometry held this long
[ -x "$STOCK_WINDOW" ] || fail "the stock window $STOCK_WINDOW is not built"

# kind STATE: what a state (desk_wm_state) amounts to: normal, maximised, fullscreen, minimised or
# other (maximised one way only, shaded, ...).
kind() {
    local state=" $1"
    if [[ $state == *" HIDDEN "* ]]; then
        echo minimised
    elif [[ $state == *" FULLSCREEN "* ]]; then
        echo fullscreen
    elif [[ $state == *" MAXIMIZED_HORZ "* && $state == *" MAXIMIZED_VERT "* ]]; then
        echo maximised
    elif [[ $state == *" MAXIMIZED_"* || $state == *" SHADED "* ]]; then
        echo other
    else
        echo normal
    fi
}

# act STEP WINDOW: asks the window manager to take STEP with WINDOW, as a person would.
act() {
    case $1 in
    maximise) wmctrl -i -r "$2" -b add,maximized_vert,maximized_horz ;;
    restore) wmctrl -i -r "$2" -b remove,maximized_vert,maximized_horz ;;
    fullscreen) wmctrl -i -r "$2" -b add,fullscreen ;;
    unfullscreen) wmctrl -i -r "$2" -b remove,fullscreen ;;
    minimise) xdotool windowminimize "$2" ;;
    unminimise) wmctrl -i -a "$2" ;;
    titlebar)
        # A third of the way along the title bar, clear of its icon and buttons; then away, so
        # that no tooltip of the window shows.
        desk_activate "$2"
        desk_geometry "$2"
        xdotool mousemove --sync $((OX + OW / 3)) $((OY + FT / 2)) click --repeat 2 --delay 80 1 \
            mousemove --sync 2 2
        ;;
    esac || fail "could not ask $DESK_WM to $1 window $2"
}

# expected STEP KIND: the kind of state STEP leads to from a window of kind KIND.
expected() {
    case $1 in
    maximise) echo maximised ;;
    fullscreen) echo fullscreen ;;
    minimise) echo minimised ;;
    titlebar) [ "$2" = maximised ] && echo normal || echo maximised ;;
    *) echo normal ;;
    esac
}

# look WINDOW: one line of what the window manager shows of WINDOW.
look() {
    desk_geometry "$1"
    echo "state [$(desk_wm_state "$1")] $(desk_geometry_text)"
}

# settle: waits until neither window has changed its state or geometry for SETTLED_MS; sets
# APP_LOOK and STOCK_LOOK to how they then stand.
settle() {
    local last='' now_look same_since start
    now_ms
    start=$NOW same_since=$NOW
    while :; do
        APP_LOOK=$(look "$WIN") STOCK_LOOK=$(look "$PEER")
        now_look="$APP_LOOK / $STOCK_LOOK"
        now_ms
        if [ "$now_look" != "$last" ]; then
            last=$now_look same_since=$NOW
        elif [ $((NOW - same_since)) -ge "$SETTLED_MS" ]; then
            return 0
        fi
        [ $((NOW - start)) -lt 30000 ] || fail "the windows did not settle within 30 s: $now_look"
        sleep 0.1
    done
}

# Sets the program's and the stock window's state (APP_STATE, STOCK_STATE) and geometry
# (APP_GEOMETRY, STOCK_GEOMETRY: client position and size, frame, outer size).
measure() {
    APP_STATE=$(desk_wm_state "$WIN") STOCK_STATE=$(desk_wm_state "$PEER")
    desk_geometry "$PEER"
    STOCK_GEOMETRY="client ${CW}x$CH at ($CX,$CY), frame $FL,$FR,$FT,$FB"
    desk_geometry
    APP_GEOMETRY="client ${CW}x$CH at ($CX,$CY), frame $FL,$FR,$FT,$FB"
}

# The program's client area as a picture, taken while another window has the focus (so no
# caret blinks in the field); pictures NAME.png. True once two pictures a blink apart agree.
picture_steady() {
    import -window "$WIN" +repage "$DESK_ARTEFACTS/$1.png" 2>/dev/null || return 1
    sleep 0.6
    import -window "$WIN" +repage "$DESK_ARTEFACTS/$1-again.png" 2>/dev/null || return 1
    [ "$(compare -metric AE "$DESK_ARTEFACTS/$1.png" "$DESK_ARTEFACTS/$1-again.png" null: 2>&1)" = 0 ]
}
picture_is_start() {
    import -window "$WIN" +repage "$DESK_ARTEFACTS/$1.png" 2>/dev/null &&
        [ "$(compare -metric AE "$DESK_ARTEFACTS/start.png" "$DESK_ARTEFACTS/$1.png" null: 2>&1)" = 0 ]
}
# controls_steady NAME: the controls' places (desk_controls NAME) read the same twice running.
controls_steady() {
    desk_controls "$1" && cp "$DESK_ARTEFACTS/$1.txt" "$DESK_ARTEFACTS/$1-first.txt" &&
        desk_controls "$1" && cmp -s "$DESK_ARTEFACTS/$1.txt" "$DESK_ARTEFACTS/$1-first.txt"
}

desk_require_tools
command -v compare >/dev/null || fail "compare is missing (Debian package imagemagick)"
desk_start_display
desk_start_accessibility
desk_start_wm
desk_wait_work_area
note "window manager: $DESK_WM; steps: ${STEPS[$DESK_WM]}"

# The program first, as a person starts it; then the stock window, out of its way in the top
# left corner.
desk_start_program
desk_wait_settled
# Where and how large the window opens, before anything else is on the screen.
[ "$(xdotool search --name "$DESK_TITLE_RE" | wc -l)" = 1 ] || fail "more than one window titled \"$DESK_TITLE\""
desk_check_opened
desk_shot opened
desk_wait_on_accessibility_bus
desk_start_peer "$STOCK_TITLE" "$STOCK_WINDOW" "$STOCK_TITLE"
# By its client's place: some window managers restore a window moved by its frame's place to a
# place off by the frame.
desk_geometry "$PEER"
xdotool windowmove "$PEER" "$FL" "$FT" || fail "xdotool could not move the stock window"
settle
measure
START_GEOMETRY=$APP_GEOMETRY
desk_geometry
note "start: program $(desk_geometry_text); stock window $STOCK_GEOMETRY"
[ "$OW" = "$DESK_OUTER_W" ] && [ "$OH" = "$DESK_OUTER_H" ] ||
    fail "the window opens at outer ${OW}x$OH, not ${DESK_OUTER_W}x$DESK_OUTER_H: $(desk_geometry_text)"
[ "$(kind "$APP_STATE")" = normal ] && [ "$(kind "$STOCK_STATE")" = normal ] ||
    fail "the windows do not open in the normal state: program [$APP_STATE], stock window [$STOCK_STATE]"

# The figure held still, so that pictures of the window compare; then the focus to the stock
# window, so that no caret blinks in the program's.
desk_activate "$WIN"
xdotool key --clearmodifiers Pause || fail "xdotool could not press Pause"
figure_paused() { [[ $(reader read "$DESK_APP_PID") == *"label	'Dancing figure'	'"*", paused"* ]]; }
desk_wait_until 5000 figure_paused || fail "the Pause key did not pause the figure: $(reader read "$DESK_APP_PID")"
xdotool mousemove --sync 2 2 || fail "xdotool could not move the pointer"
desk_activate "$PEER"
desk_wait_until 10000 picture_steady start || fail "the window's picture does not hold still"
desk_wait_until 5000 controls_steady start || fail "cannot read the controls' places: $(reader extents "$DESK_APP_PID")"
note "start: $(tr '\n' ';' <"$DESK_ARTEFACTS/start.txt")"

failures=0 step_number=0 stock_kind=normal
printf '%-4s %-12s %-11s %-36s %s\n' step action expected "program" "stock window" >"$DESK_ARTEFACTS/steps.txt"
for step in ${STEPS[$DESK_WM]}; do
    step_number=$((step_number + 1))
    name="$step_number-$step"
    want=$(expected "$step" "$stock_kind")
    act "$step" "$WIN"
    act "$step" "$PEER"
    settle
    measure
    stock_kind=$(kind "$STOCK_STATE")
    problems=()
    [ "$stock_kind" = "$want" ] ||
        fail "step $name: $DESK_WM left the stock window [$STOCK_STATE], not $want: it does not take this step"
    [ "$APP_STATE" = "$STOCK_STATE" ] || problems+=("state [$APP_STATE], the stock window's [$STOCK_STATE]")
    case $want in
    maximised | fullscreen)
        [ "$APP_GEOMETRY" = "$STOCK_GEOMETRY" ] ||
            problems+=("$APP_GEOMETRY, the stock window's $STOCK_GEOMETRY")
        ;;
    minimised)
        [ "$APP_GEOMETRY" = "$START_GEOMETRY" ] || problems+=("$APP_GEOMETRY, at start $START_GEOMETRY")
        ;;
    normal)
        desk_geometry
        [ "$OW" = "$DESK_OUTER_W" ] && [ "$OH" = "$DESK_OUTER_H" ] && [ "$APP_GEOMETRY" = "$START_GEOMETRY" ] ||
            problems+=("$(desk_geometry_text), at start $START_GEOMETRY")
        desk_shot "$name"
        if desk_wait_until 5000 controls_steady "$name"; then
            diff "$DESK_ARTEFACTS/start.txt" "$DESK_ARTEFACTS/$name.txt" >"$DESK_ARTEFACTS/$name-diff.txt" ||
                problems+=("controls moved (< at start, > now): $(tr '\n' ';' <"$DESK_ARTEFACTS/$name-diff.txt")")
        else
            problems+=("cannot read the controls' places")
        fi
        desk_activate "$PEER"
        desk_wait_until 5000 picture_is_start "$name-client" ||
            problems+=("the client area does not look as at start: $(compare -metric AE \
                "$DESK_ARTEFACTS/start.png" "$DESK_ARTEFACTS/$name-client.png" "$DESK_ARTEFACTS/$name-client-diff.png" 2>&1) pixels differ")
        ;;
    esac
    verdict=ok
    if [ ${#problems[@]} -gt 0 ]; then
        failures=$((failures + 1)) verdict=FAILED
        for problem in "${problems[@]}"; do echo "FAIL: step $name: $problem" >&2; done
    fi
    printf '%-4s %-12s %-11s %-36s %s\n' "$step_number" "$step" "$want" "[$APP_STATE] ${APP_LOOK#*outer }" \
        "[$STOCK_STATE] ${STOCK_LOOK#*outer } $verdict" >>"$DESK_ARTEFACTS/steps.txt"
    note "step $name: $verdict; program $APP_LOOK; stock window $STOCK_LOOK"
done
cat "$DESK_ARTEFACTS/steps.txt"
[ "$failures" = 0 ] || fail "$failures of $step_number steps under $DESK_WM went otherwise than for the stock window"
note "PASS: all $step_number steps under $DESK_WM as for the stock window"
