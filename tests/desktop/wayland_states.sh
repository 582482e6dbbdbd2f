#!/usr/bin/env bash
# Under KDE's Wayland compositor (kwin_wayland, drawing into memory) the window is maximised,
# restored, made full screen, minimised and brought back through KWin's own scripting, as its
# title-bar buttons and keys ask for it, beside a window made of Qt's stock widgets that is driven
# the same way in the same run. After every step, once both windows have settled, the program's
# window has the stock window's state and, maximised or full screen, its size and place; minimised
# or back in the normal state it has its start size and place, and back, its controls stand where
# they stood at start. Under Wayland the compositor places windows and draws their title bars
# itself. The controls' places are read as a screen reader reads them, and KWin is asked over
# D-Bus, so the test runs in a session bus of its own.
#   dbus-run-session -- wayland_states.sh PROGRAM ARTEFACTS_DIR STOCK_WINDOW
source "$(dirname "$0")/lib.sh" "$@"
STOCK_WINDOW=${3:?usage: wayland_states.sh PROGRAM ARTEFACTS_DIR STOCK_WINDOW}
readonly STEPS="maximise restore fullscreen unfullscreen minimise unminimise maximise restore maximise restore"
readonly SETTLED_MS=1000 # a window has settled once its state and geometry held this long

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "run me inside dbus-run-session"
for tool in kwin_wayland:kwin-wayland gdbus:libglib2.0-bin setsid:util-linux; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:}); scripts/deps installs it"
done
[ -n "$(find /usr/lib -path '*/qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
    fail "Qt's Wayland platform plugin is missing (Debian package qt6-wayland); scripts/deps installs it"
[ -x "$DESK_PROGRAM" ] || fail "the program $DESK_PROGRAM is not built"
[ -x "$STOCK_WINDOW" ] || fail "the stock window $STOCK_WINDOW is not built"
mkdir -p "$DESK_ARTEFACTS" || fail "cannot create $DESK_ARTEFACTS"
rm -rf -- "${DESK_ARTEFACTS:?}"/*
unset DISPLAY QT_QPA_PLATFORM XAUTHORITY
DESK_WM=kwin_wayland

# Debian's kwin_wayland carries a file capability, which a process without it cannot execute; a
# plain copy leaves the capability behind. KWin takes its own platform plugin only in a program
# of that name.
mkdir "$DESK_ARTEFACTS/kwin" && cp "$(command -v kwin_wayland)" "$DESK_ARTEFACTS/kwin/kwin_wayland" ||
    fail "cannot copy kwin_wayland"
DESK_WM_HOME=$(mktemp -d) || fail "cannot create a home folder for kwin_wayland"
# Short enough for a socket's path, which the artefacts' folder may not be.
compositor_runtime=$DESK_WM_HOME/runtime
mkdir -m 700 "$compositor_runtime" || fail "cannot create $compositor_runtime"
# From its defaults, in a process group of its own (desk_stop_wm_group ends it), on the test's
# session bus, where its scripting is; what its scripts print goes to its log.
HOME=$DESK_WM_HOME XDG_CONFIG_HOME=$DESK_WM_HOME/.config XDG_RUNTIME_DIR=$compositor_runtime \
    NO_AT_BRIDGE=1 QT_LOGGING_RULES='kwin_scripting=true' \
    setsid "$DESK_ARTEFACTS/kwin/kwin_wayland" --virtual --socket quoltera-test --width "$DESK_SCREEN_W" \
    --height "$DESK_SCREEN_H" >"$DESK_ARTEFACTS/kwin.log" 2>&1 &
DESK_WM_GROUP=$!
export WAYLAND_DISPLAY=$compositor_runtime/quoltera-test
kwin_up() {
    desk_alive "$DESK_WM_GROUP" || fail "kwin_wayland ended at start: $(tail -n 20 "$DESK_ARTEFACTS/kwin.log")"
    [ -S "$WAYLAND_DISPLAY" ] && gdbus introspect --session --dest org.kde.KWin --object-path /Scripting >/dev/null 2>&1
}
desk_wait_until 30000 kwin_up ||
    fail "kwin_wayland did not come up within 30 s: $(desk_alive "$DESK_WM_GROUP" && echo running || echo ended); $(tail -n 20 "$DESK_ARTEFACTS/kwin.log")"

# kwin_script NAME BODY: has KWin run the script BODY once, under NAME; KEEP=1 leaves it loaded
# (its handlers go on running).
mkdir "$DESK_ARTEFACTS/scripts" || fail "cannot create $DESK_ARTEFACTS/scripts"
kwin_call() { gdbus call --session --dest org.kde.KWin "$@"; }
kwin_script() {
    local file=$DESK_ARTEFACTS/scripts/$1.js reply id
    printf '%s\n' "$2" >"$file"
    reply=$(kwin_call --object-path /Scripting --method org.kde.kwin.Scripting.loadScript "$file" "$1" 2>&1) ||
        fail "KWin did not take the script $1: $reply"
    id=$(sed -n 's/^(\([0-9]*\),)$/\1/p' <<<"$reply")
    [ -n "$id" ] || fail "KWin did not load the script $1: $reply"
    # KWin 5 names a script's object by its number alone; later versions under /Scripting.
    kwin_call --object-path "/$id" --method org.kde.kwin.Script.run >/dev/null 2>&1 ||
        kwin_call --object-path "/Scripting/Script$id" --method org.kde.kwin.Script.run >/dev/null ||
        fail "KWin did not run the script $1"
    [ "${KEEP:-0}" = 1 ] ||
        kwin_call --object-path /Scripting --method org.kde.kwin.Scripting.unloadScript "$1" >/dev/null ||
        fail "KWin did not unload the script $1"
}

# A window's maximised state is not among what a script can read of it; KWin tells of each change.
KEEP=1 kwin_script watch 'workspace.clientMaximizeSet.connect(function (c, h, v) {
    print("QUOLTERA-MAX " + c.pid + " " + h + " " + v);
});'

DESK_RUNTIME=$(mktemp -d) || fail "cannot create a runtime folder"
chmod 700 "$DESK_RUNTIME"
desk_start_accessibility
XDG_RUNTIME_DIR=$DESK_RUNTIME QT_QPA_PLATFORM=wayland "$DESK_PROGRAM" \
    >"$DESK_ARTEFACTS/stdout.log" 2>"$DESK_ARTEFACTS/stderr.log" &
DESK_APP_PID=$!
XDG_RUNTIME_DIR=$DESK_RUNTIME QT_QPA_PLATFORM=wayland "$STOCK_WINDOW" \
    >"$DESK_ARTEFACTS/peer-stdout.log" 2>"$DESK_ARTEFACTS/peer-stderr.log" &
DESK_PEER_PID=$!

# look: one line for each window, APP_LOOK and STOCK_LOOK: its state (normal, maximised,
# fullscreen, minimised or other: maximised one way only), its frame and its client area as KWin
# has them.
look_number=0
looked() { grep -q "QUOLTERA-LOOK $look_number END" "$DESK_ARTEFACTS/kwin.log"; }
look() {
    local line pid kind max
    look_number=$((look_number + 1))
    kwin_script "look-$look_number" "var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i], f = c.frameGeometry, b = c.bufferGeometry;
    if (c.pid == $DESK_APP_PID || c.pid == $DESK_PEER_PID)
        print('QUOLTERA-LOOK $look_number ' + c.pid + ' ' + c.minimized + ' ' + c.fullScreen + ' ' +
              f.width + 'x' + f.height + ' at (' + f.x + ',' + f.y + '), client ' + b.width + 'x' +
              b.height + ' at (' + b.x + ',' + b.y + ')');
}
print('QUOLTERA-LOOK $look_number END');"
    desk_wait_until 5000 looked || fail "KWin's script printed nothing: $(tail -n 5 "$DESK_ARTEFACTS/kwin.log")"
    APP_LOOK='' STOCK_LOOK=''
    while read -r _ _ pid minimised fullscreen geometry; do
        max=$(grep "QUOLTERA-MAX $pid " "$DESK_ARTEFACTS/kwin.log" | tail -n 1 | cut -d' ' -f4-)
        if [ "$minimised" = true ]; then
            kind=minimised
        elif [ "$fullscreen" = true ]; then
            kind=fullscreen
        elif [ "$max" = "true true" ]; then
            kind=maximised
        elif [[ $max == *true* ]]; then
            kind=other
        else
            kind=normal
        fi
        if [ "$pid" = "$DESK_APP_PID" ]; then
            APP_LOOK="$kind $geometry"
        else
            STOCK_LOOK="$kind $geometry"
        fi
    done < <(grep -a "^js: QUOLTERA-LOOK $look_number [0-9]" "$DESK_ARTEFACTS/kwin.log" | sed 's/^js: //')
}
both_shown() { look && [ -n "$APP_LOOK" ] && [ -n "$STOCK_LOOK" ]; }

# settle: waits until neither window has changed its state or geometry for SETTLED_MS.
settle() {
    local last='' now_look same_since start
    now_ms
    start=$NOW same_since=$NOW
    while :; do
        look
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

# act STEP: has KWin take STEP with both windows at once.
act() {
    local change
    case $1 in
    maximise) change='c.setMaximize(true, true);' ;;
    restore) change='c.setMaximize(false, false);' ;;
    fullscreen) change='c.fullScreen = true;' ;;
    unfullscreen) change='c.fullScreen = false;' ;;
    minimise) change='c.minimized = true;' ;;
    unminimise) change='c.minimized = false; workspace.activeClient = c;' ;;
    esac
    kwin_script "step-$step_number" "var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    if (c.pid == $DESK_APP_PID || c.pid == $DESK_PEER_PID) { $change }
}"
}

expected() {
    case $1 in
    maximise) echo maximised ;;
    fullscreen) echo fullscreen ;;
    minimise) echo minimised ;;
    *) echo normal ;;
    esac
}

controls_steady() {
    desk_controls "$1" && cp "$DESK_ARTEFACTS/$1.txt" "$DESK_ARTEFACTS/$1-first.txt" &&
        desk_controls "$1" && cmp -s "$DESK_ARTEFACTS/$1.txt" "$DESK_ARTEFACTS/$1-first.txt"
}

desk_wait_until 10000 both_shown ||
    fail "KWin shows no window of the program and of the stock window within 10 s: program [$APP_LOOK], stock window [$STOCK_LOOK]; $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
desk_wait_on_accessibility_bus
settle
START_LOOK=$APP_LOOK
note "start: program $APP_LOOK; stock window $STOCK_LOOK"
[ "${APP_LOOK%% *}" = normal ] && [ "${STOCK_LOOK%% *}" = normal ] ||
    fail "the windows do not open in the normal state: program [$APP_LOOK], stock window [$STOCK_LOOK]"
desk_wait_until 5000 controls_steady start || fail "cannot read the controls' places: $(reader extents "$DESK_APP_PID")"
note "start: $(tr '\n' ';' <"$DESK_ARTEFACTS/start.txt")"

failures=0 step_number=0
printf '%-4s %-12s %-11s %-52s %s\n' step action expected program "stock window" >"$DESK_ARTEFACTS/steps.txt"
for step in $STEPS; do
    step_number=$((step_number + 1))
    name="$step_number-$step"
    want=$(expected "$step")
    act "$step"
    settle
    problems=()
    [ "${STOCK_LOOK%% *}" = "$want" ] ||
        fail "step $name: KWin left the stock window [$STOCK_LOOK], not $want: it does not take this step"
    case $want in
    maximised | fullscreen)
        # The same state, size and place, whichever window KWin put where first.
        [ "$APP_LOOK" = "$STOCK_LOOK" ] || problems+=("[$APP_LOOK], the stock window's [$STOCK_LOOK]")
        ;;
    minimised)
        [ "$APP_LOOK" = "minimised ${START_LOOK#* }" ] || problems+=("[$APP_LOOK], at start [$START_LOOK]")
        ;;
    normal)
        [ "$APP_LOOK" = "$START_LOOK" ] || problems+=("[$APP_LOOK], at start [$START_LOOK]")
        if desk_wait_until 5000 controls_steady "$name"; then
            diff "$DESK_ARTEFACTS/start.txt" "$DESK_ARTEFACTS/$name.txt" >"$DESK_ARTEFACTS/$name-diff.txt" ||
                problems+=("controls moved (< at start, > now): $(tr '\n' ';' <"$DESK_ARTEFACTS/$name-diff.txt")")
        else
            problems+=("cannot read the controls' places")
        fi
        ;;
    esac
    verdict=ok
    if [ ${#problems[@]} -gt 0 ]; then
        failures=$((failures + 1)) verdict=FAILED
        for problem in "${problems[@]}"; do echo "FAIL: step $name: $problem" >&2; done
    fi
    printf '%-4s %-12s %-11s %-52s %s\n' "$step_number" "$step" "$want" "[$APP_LOOK]" "[$STOCK_LOOK] $verdict" \
        >>"$DESK_ARTEFACTS/steps.txt"
    note "step $name: $verdict; program [$APP_LOOK]; stock window [$STOCK_LOOK]"
done
cat "$DESK_ARTEFACTS/steps.txt"
[ "$failures" = 0 ] || fail "$failures of $step_number steps under kwin_wayland went otherwise than for the stock window"
note "PASS: all $step_number steps under kwin_wayland as for the stock window"
