# Shared by the desktop tests; each test sources it with its own arguments:
#   source lib.sh PROGRAM ARTEFACTS_DIR
# It gives the test a private X screen (1024 x 768) with a window manager (openbox, unless the
# test sets DESK_WM), starts the program on it, and offers the measurements the tests take of the
# program's window. Everything it starts is stopped again on every way out of the test (the EXIT
# trap).
set -u -o pipefail

DESK_PROGRAM=${1:?usage: TEST PROGRAM ARTEFACTS_DIR}
DESK_ARTEFACTS=${2:?usage: TEST PROGRAM ARTEFACTS_DIR}
readonly DESK_TITLE='Vantrel dancing Quoltera...'
readonly DESK_TITLE_RE='^Vantrel dancing Quoltera\.\.\.$'
readonly DESK_SCREEN_W=1024 DESK_SCREEN_H=768
# The window's outer size and the figure's and field's place in it, as the layout gives them.
readonly DESK_OUTER_W=164 DESK_OUTER_H=299
readonly DESK_FIELD_LEFT=16 DESK_FIELD_TOP=224 DESK_FIELD_W=73 DESK_FIELD_H=22
# The figure's label sits above y = 200 of the client area at the layout's size; the field below
# it is left out of every sample because its caret blinks.
readonly DESK_FIGURE_BOTTOM=200

DESK_LIB_DIR=$(dirname "${BASH_SOURCE[0]}")
# Under AddressSanitizer (DESK_SANITIZER=address) the program's reports name each frame by its
# module and offset, and the test symbolizes them as it ends (desk_symbolize_reports). Symbolizing
# inside the program costs a quarter of a second at every end, even a clean one: LeakSanitizer
# symbolizes the first frame of every leak it matches against the suppressions, and the D-Bus
# library leaves one at every end (tests/sanitizer/lsan.supp).
if [ "${DESK_SANITIZER:-}" = address ]; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}symbolize=0
fi
DESK_XVFB_PID='' DESK_WM_PID='' DESK_APP_PID='' DESK_A11Y_PID='' DESK_PEER_PID='' DESK_RUNTIME=''
DESK_A11Y_RUNTIME='' # the accessibility bus's runtime folder, where its socket is
# The window manager desk_start_screen starts: openbox, metacity, xfwm4, icewm, fluxbox, mutter
# (GNOME's, in X11 mode) or kwin_x11 (KDE's, with its Breeze decoration).
DESK_WM=openbox
DESK_WM_GROUP='' # the process group of a window manager started with a session bus of its own
DESK_WM_HOME='' # a home folder of its own for any but openbox, so none reads or writes the user's
PEER=''         # the window of the program started beside ours (desk_start_peer), once found
# What the program is started through, if anything (a tool that sets its signals, say), and how
# long its window may take to appear.
DESK_LAUNCH=()
DESK_START_MS=10000
DESK_ARGS=() # the program's command line
# The recorder of the window's pictures; the build that made the program also made it.
DESK_FRAME_WATCH=${DESK_FRAME_WATCH:-$(dirname "$DESK_PROGRAM")/../tests/desktop/frame_watch}
WIN='' # the program's client window, once found

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

note() { echo "$*"; }

# Sets NOW to the wall clock in milliseconds, without starting a process.
now_ms() {
    local us=${EPOCHREALTIME/[.,]/}
    NOW=$((us / 1000))
}

desk_require_tools() {
    local tool package missing=''
    for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool wmctrl:wmctrl import:imagemagick \
        convert:imagemagick xdpyinfo:x11-utils xwininfo:x11-utils xprop:x11-utils \
        awk:gawk/mawk; do
        package=${tool#*:} tool=${tool%%:*}
        command -v "$tool" >/dev/null 2>&1 || missing+=" $tool (Debian package $package)"
    done
    [ -z "$missing" ] || fail "cannot run the desktop test, missing:$missing; scripts/deps installs them"
    [ -x "$DESK_PROGRAM" ] || fail "the program $DESK_PROGRAM is not built"
}

desk_cleanup() {
    local pid
    for pid in "$DESK_APP_PID" "$DESK_PEER_PID" "$DESK_A11Y_PID" "$DESK_WM_PID" "$DESK_XVFB_PID"; do
        [ -n "$pid" ] || continue
        # fluxbox does not end on TERM.
        if [ "$pid" = "$DESK_WM_PID" ] && [ "$DESK_WM" = fluxbox ]; then
            kill -KILL "$pid" 2>/dev/null
        else
            kill "$pid" 2>/dev/null
        fi
        # Whatever ignores the request to end within 3 s is killed.
        for _ in $(seq 30); do desk_alive "$pid" && sleep 0.1 || break; done
        desk_alive "$pid" && kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    desk_stop_wm_group
    desk_symbolize_reports
    [ -z "$DESK_RUNTIME" ] || rm -rf -- "$DESK_RUNTIME"
    [ -z "$DESK_A11Y_RUNTIME" ] || rm -rf -- "$DESK_A11Y_RUNTIME"
    [ -z "$DESK_WM_HOME" ] || rm -rf -- "$DESK_WM_HOME"
}

# desk_symbolize FILE: FILE with each frame of a sanitizer's report that names a module and an
# offset ("#3 0x7f0c1d2e (/usr/lib/libfoo.so+0x1d2e)") followed by the function and source line
# there, and the functions that one was inlined into, as the sanitizer itself would name them.
desk_symbolize() {
    local line frame module offset function place
    while IFS= read -r line; do
        if [[ $line =~ ^(\ +#[0-9]+\ 0x[0-9a-f]+)\ +\((.+)\+(0x[0-9a-f]+)\)$ ]]; then
            frame=${BASH_REMATCH[1]} module=${BASH_REMATCH[2]} offset=${BASH_REMATCH[3]}
            printf '%s (%s+%s)' "$frame" "$module" "$offset"
            # The function inlined there first, then those it was inlined into.
            while IFS= read -r function && IFS= read -r place; do
                printf '\n        in %s %s' "$function" "$place"
            done < <(addr2line -C -f -i -e "$module" "$offset" 2>/dev/null)
            printf '\n'
        else
            printf '%s\n' "$line"
        fi
    done <"$1"
}

# Every file of the test's artefacts that holds a report with frames not symbolized gets a
# symbolized copy beside it, FILE.symbolized, printed on standard error too (a copy of a file
# already printed is not printed again).
desk_symbolize_reports() {
    local file sum printed=' '
    [ "${DESK_SANITIZER:-}" = address ] && [ -d "$DESK_ARTEFACTS" ] || return 0
    grep -r -l -I -E '^ +#[0-9]+ 0x[0-9a-f]+ +\(.+\+0x[0-9a-f]+\)$' "$DESK_ARTEFACTS" 2>/dev/null |
        while IFS= read -r file; do
            [[ $file != *.symbolized ]] && [ ! "$file.symbolized" -nt "$file" ] || continue
            desk_symbolize "$file" >"$file.symbolized"
            sum=$(cksum <"$file.symbolized")
            [[ $printed != *" $sum "* ]] || continue
            printed+="$sum "
            echo "=== $file, symbolized:" >&2
            head -c 20000 "$file.symbolized" >&2
        done
}

trap desk_cleanup EXIT
trap 'exit 130' INT TERM HUP

# True while the process runs (a child that has exited but is not yet reaped counts as ended).
desk_alive() {
    local state
    kill -0 "$1" 2>/dev/null || return 1
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ "$state" != Z ]
}

# desk_wait_until DEADLINE_MS COMMAND...: runs COMMAND every 50 ms until it succeeds; false if
# DEADLINE_MS passed first.
desk_wait_until() {
    local limit=$1 start
    shift
    now_ms
    start=$NOW
    while ! "$@"; do
        now_ms
        [ $((NOW - start)) -lt "$limit" ] || return 1
        sleep 0.05
    done
}

desk_display_up() { xdpyinfo >/dev/null 2>&1; }

desk_wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts Xvfb on a display number that no other server holds, and the window manager on it.
desk_start_screen() {
    desk_start_display
    desk_start_wm
}

# desk_xvfb LOG ARGUMENT...: starts an Xvfb with ARGUMENTs on a display number it chooses itself,
# one that no other server holds, and waits until it is up: sets XVFB_PID and XVFB_DISPLAY (":N").
# The server takes the number as it opens its socket, so two tests that start at the same moment
# never meet on one number, as they could when each looked for a free one and then started.
desk_xvfb() {
    local log=$1 fifo number=''
    shift
    fifo=$(mktemp -u "$DESK_ARTEFACTS/displayfd.XXXXXX")
    mkfifo "$fifo" || fail "cannot create $fifo"
    # -noreset: otherwise the server resets each time its last client leaves, e.g. a probe just
    # as the window manager connects.
    Xvfb -displayfd 3 -nolisten tcp -noreset "$@" 3>"$fifo" >"$log" 2>&1 &
    XVFB_PID=$!
    # The number comes once the server listens; a server that fails closes the pipe unwritten.
    read -t 20 -r number <"$fifo"
    rm -f "$fifo"
    if ! [[ $number =~ ^[0-9]+$ ]]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        fail "Xvfb chose no display within 20 s (see $log)"
    fi
    XVFB_DISPLAY=:$number
}

# Starts Xvfb on a display number that no other server holds.
desk_start_display() {
    mkdir -p "$DESK_ARTEFACTS" || fail "cannot create $DESK_ARTEFACTS"
    rm -f "$DESK_ARTEFACTS"/*.png "$DESK_ARTEFACTS"/*.log "$DESK_ARTEFACTS"/*.txt "$DESK_ARTEFACTS"/*.symbolized
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY
    desk_xvfb "$DESK_ARTEFACTS/xvfb.log" -screen 0 "${DESK_SCREEN_W}x${DESK_SCREEN_H}x24"
    DESK_XVFB_PID=$XVFB_PID
    export DISPLAY=$XVFB_DISPLAY
    desk_wait_until 10000 desk_display_up || fail "Xvfb on $DISPLAY does not answer (see $DESK_ARTEFACTS/xvfb.log)"
}

# Starts the window manager DESK_WM on the test's screen and waits until it announces itself.
# Each but openbox gets a home folder of its own, so that it starts from its defaults; none of
# them joins the accessibility bus (NO_AT_BRIDGE), so none leaves a bus behind.
desk_start_wm() {
    local command package
    case $DESK_WM in
    openbox) command=(openbox --sm-disable) package=openbox ;;
    metacity) command=(metacity --sm-disable --no-composite) package=metacity ;;
    xfwm4)
        [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "xfwm4 needs a session bus: run me inside dbus-run-session"
        command=(xfwm4 --compositor=off) package=xfwm4
        ;;
    icewm) command=(icewm) package=icewm ;;
    fluxbox) command=(fluxbox) package=fluxbox ;;
    mutter | kwin_x11)
        desk_start_wm_group
        return
        ;;
    *) fail "no window manager \"$DESK_WM\": openbox, metacity, xfwm4, icewm, fluxbox, mutter or kwin_x11" ;;
    esac
    command -v "${command[0]}" >/dev/null || fail "$DESK_WM is missing (Debian package $package); scripts/deps installs it"
    if [ "$DESK_WM" = openbox ]; then
        "${command[@]}" >"$DESK_ARTEFACTS/$DESK_WM.log" 2>&1 &
    else
        DESK_WM_HOME=$(mktemp -d) || fail "cannot create a home folder for $DESK_WM"
        if [ "$DESK_WM" = fluxbox ]; then
            # Without it fluxbox sets a wallpaper, and without a program for that (none is
            # installed) a message window about it pops up over the screen.
            mkdir "$DESK_WM_HOME/.fluxbox" &&
                echo "session.styleOverlay: $DESK_WM_HOME/.fluxbox/overlay" >"$DESK_WM_HOME/.fluxbox/init" &&
                echo 'background: none' >"$DESK_WM_HOME/.fluxbox/overlay" || fail "cannot set fluxbox up"
        fi
        HOME=$DESK_WM_HOME XDG_CONFIG_HOME=$DESK_WM_HOME/.config NO_AT_BRIDGE=1 "${command[@]}" \
            >"$DESK_ARTEFACTS/$DESK_WM.log" 2>&1 &
    fi
    DESK_WM_PID=$!
    desk_wait_until 10000 desk_wm_up ||
        fail "$DESK_WM did not come up on $DISPLAY within 10 s: $(desk_alive "$DESK_WM_PID" && echo running || echo ended); $(cat "$DESK_ARTEFACTS/$DESK_WM.log")"
}

# GNOME's and KDE's window managers, started as their desktops start them: each with a session bus
# of its own, from its defaults (a home, configuration and runtime folder of its own), in a process
# group of its own, since the bus and the helpers the window manager starts outlive it; the group
# is ended as a whole (desk_stop_wm_group). They take a few seconds to come up.
desk_start_wm_group() {
    local command package
    case $DESK_WM in
    mutter) command=(mutter --x11 --replace --sm-disable) package=mutter ;;
    kwin_x11)
        command=(kwin_x11 --replace) package=kwin-x11
        # Without it kwin draws no frame at all.
        compgen -G '/usr/lib/*/qt5/plugins/org.kde.kdecoration2/breezedecoration.so' >/dev/null ||
            fail "KDE's Breeze decoration is missing (Debian package kwin-style-breeze); scripts/deps installs it"
        ;;
    esac
    for tool in "${command[0]}:$package" setsid:util-linux dbus-run-session:dbus-bin; do
        command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:}); scripts/deps installs it"
    done
    DESK_WM_HOME=$(mktemp -d) || fail "cannot create a home folder for $DESK_WM"
    mkdir -m 700 "$DESK_WM_HOME/runtime" || fail "cannot create a runtime folder for $DESK_WM"
    # Not a process group's leader (the shell runs it without job control), so setsid makes it
    # one in place: its process id is the group's.
    HOME=$DESK_WM_HOME XDG_CONFIG_HOME=$DESK_WM_HOME/.config XDG_RUNTIME_DIR=$DESK_WM_HOME/runtime \
        NO_AT_BRIDGE=1 setsid dbus-run-session -- "${command[@]}" >"$DESK_ARTEFACTS/$DESK_WM.log" 2>&1 &
    DESK_WM_GROUP=$!
    desk_wait_until 30000 desk_wm_up ||
        fail "$DESK_WM did not come up on $DISPLAY within 30 s: $(desk_alive "$DESK_WM_GROUP" && echo running || echo ended); $(tail -n 20 "$DESK_ARTEFACTS/$DESK_WM.log")"
}

# True while a process of the group runs (one that has ended but is not yet reaped counts as ended).
desk_group_alive() { ps -o stat= --pgid "$1" 2>/dev/null | grep -q -v '^Z'; }

# Ends the window manager's process group, every process in it: asked first, killed after 3 s.
desk_stop_wm_group() {
    [ -n "$DESK_WM_GROUP" ] || return 0
    # Before it has made its group, the process is still the only one.
    kill -TERM -- "-$DESK_WM_GROUP" 2>/dev/null || kill -TERM "$DESK_WM_GROUP" 2>/dev/null
    for _ in $(seq 30); do desk_group_alive "$DESK_WM_GROUP" && sleep 0.1 || break; done
    desk_group_alive "$DESK_WM_GROUP" && kill -KILL -- "-$DESK_WM_GROUP" 2>/dev/null
    wait "$DESK_WM_GROUP" 2>/dev/null
    DESK_WM_GROUP=''
}

# desk_work_area: sets WX WY WW WH to the work area of the current desktop, as the window manager
# gives it (_NET_WORKAREA, which panels make smaller than the screen), or to the whole screen when
# it gives none.
desk_work_area() {
    local desktop areas
    desktop=$(xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | sed -n 's/.*= *//p')
    areas=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    if [ -n "$areas" ]; then
        IFS=, read -r -a areas <<<"$areas"
        desktop=${desktop:-0}
        [ "${#areas[@]}" -ge $((4 * desktop + 4)) ] || desktop=0
        WX=${areas[4 * desktop]} WY=${areas[4 * desktop + 1]} WW=${areas[4 * desktop + 2]} WH=${areas[4 * desktop + 3]}
    else
        WX=0 WY=0 WW=$DESK_SCREEN_W WH=$DESK_SCREEN_H
    fi
}

# Waits until the work area has held still for a second: a window manager may put up its panel,
# which makes the work area smaller, a moment after it has announced itself, and a person starts a
# program on a desktop that is up.
desk_wait_work_area() {
    local last='' now_area same_since start
    now_ms
    start=$NOW same_since=$NOW
    while :; do
        desk_work_area
        now_area="${WW}x$WH at ($WX,$WY)"
        now_ms
        if [ "$now_area" != "$last" ]; then
            last=$now_area same_since=$NOW
        elif [ $((NOW - same_since)) -ge 1000 ]; then
            return 0
        fi
        [ $((NOW - start)) -lt 10000 ] || fail "the work area did not settle within 10 s: $now_area"
        sleep 0.1
    done
}

# desk_check_opened: fails unless the program's window (desk_geometry) has the layout's outer size
# and its outer rectangle is centred on the work area to a pixel (half of an odd leftover either
# way).
desk_check_opened() {
    local dx dy
    desk_geometry
    desk_work_area
    [ "$OW" = "$DESK_OUTER_W" ] && [ "$OH" = "$DESK_OUTER_H" ] ||
        fail "the window opens at outer ${OW}x$OH, not ${DESK_OUTER_W}x$DESK_OUTER_H: $(desk_geometry_text)"
    dx=$((2 * (OX - WX) - (WW - OW))) dy=$((2 * (OY - WY) - (WH - OH)))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] ||
        fail "the window opens at ($OX,$OY), not centred on the work area ${WW}x$WH at ($WX,$WY)," \
            "which puts it at ($((WX + (WW - OW) / 2)),$((WY + (WH - OH) / 2))): $(desk_geometry_text)"
    note "opened at outer ${OW}x$OH at ($OX,$OY), centred on the work area ${WW}x$WH at ($WX,$WY)"
}

# The accessibility bus that desk_start_accessibility started is up: it owns its name on the
# session bus, and its address is the socket in its own runtime folder. Asking the name's owner
# before it has one would have the session bus start another launcher for it, with the session
# bus's environment: no display and no runtime folder, so its socket would be ~/.cache/at-spi/bus,
# the same for every test running at the time, and each test's end would take it from the others.
desk_a11y_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' &&
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            2>/dev/null | grep -q -F "unix:path=$DESK_A11Y_RUNTIME/"
}

# Starts the accessibility bus in the test's session bus (the test runs in dbus-run-session) and
# has the program join it when started, so the test can read it as a screen reader does
# (screen_reader.py). After desk_start_screen.
desk_start_accessibility() {
    local tool
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "run me inside dbus-run-session"
    for tool in /usr/libexec/at-spi-bus-launcher:at-spi2-core /usr/bin/python3:python3 dbus-send:dbus-bin; do
        command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:}); scripts/deps installs it"
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3 cannot import pyatspi (Debian package python3-pyatspi)"
    # Up before the program asks for it.
    DESK_A11Y_RUNTIME=$(mktemp -d) || fail "cannot create a runtime folder for the accessibility bus"
    chmod 700 "$DESK_A11Y_RUNTIME"
    XDG_RUNTIME_DIR=$DESK_A11Y_RUNTIME /usr/libexec/at-spi-bus-launcher --launch-immediately \
        >"$DESK_ARTEFACTS/atspi.log" 2>&1 &
    DESK_A11Y_PID=$!
    desk_wait_until 10000 desk_a11y_up || fail "the accessibility bus did not come up: $(cat "$DESK_ARTEFACTS/atspi.log")"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# reader COMMAND PID ...: reads the program as a screen reader does (see screen_reader.py).
reader() { /usr/bin/python3 "$DESK_LIB_DIR/screen_reader.py" "$@"; }

desk_on_accessibility_bus() { reader read "$DESK_APP_PID" >"$DESK_ARTEFACTS/tree.txt" 2>"$DESK_ARTEFACTS/reader.log"; }

# Waits until a screen reader finds the program's window, and keeps the tree it read in tree.txt.
# After desk_start_accessibility and desk_start_program.
desk_wait_on_accessibility_bus() {
    desk_wait_until 10000 desk_on_accessibility_bus ||
        fail "the program's window is not on the accessibility bus: $(cat "$DESK_ARTEFACTS/reader.log")"
}

# desk_controls NAME: where the program's controls are, read as a screen reader reads them, into
# NAME.txt: one line "ROLE NAME X Y W H" each, relative to the client area, in logical pixels.
# After desk_start_accessibility.
desk_controls() {
    local raw origin ox oy title="'$DESK_TITLE'" # the window's name as the reader prints it
    raw=$(reader extents "$DESK_APP_PID") || return 1
    origin=$(awk -F'\t' -v title="$title" '$1 == "frame" && $3 == title { print $2; exit }' <<<"$raw")
    [ -n "$origin" ] || return 1
    read -r ox oy _ <<<"$origin"
    awk -F'\t' -v ox="$ox" -v oy="$oy" '$1 != "application" && $1 != "frame" {
        split($2, b, " "); printf "%s %s %d %d %d %d\n", $1, $3, b[1] - ox, b[2] - oy, b[3], b[4] }' \
        <<<"$raw" >"$DESK_ARTEFACTS/$1.txt"
}

desk_find_window() {
    WIN=$(xdotool search --onlyvisible --name "$DESK_TITLE_RE" 2>/dev/null | head -n 1)
    [ -n "$WIN" ] && xprop -id "$WIN" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='
}

# desk_find_peer TITLE_RE: sets PEER to the visible window whose title matches TITLE_RE, once the
# window manager has framed it.
desk_find_peer() {
    PEER=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$PEER" ] && xprop -id "$PEER" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='
}

# desk_start_peer TITLE COMMAND...: starts another program beside ours, one window titled TITLE,
# and waits until the window manager has framed that window (PEER).
desk_start_peer() {
    local title=$1
    shift
    "$@" >"$DESK_ARTEFACTS/peer-stdout.log" 2>"$DESK_ARTEFACTS/peer-stderr.log" &
    DESK_PEER_PID=$!
    desk_wait_until 10000 desk_find_peer "^$title\$" ||
        fail "no framed window titled \"$title\" within 10 s from $*: $(cat "$DESK_ARTEFACTS/peer-stderr.log")"
}

# Starts the program with a private runtime folder (so Qt has nothing to say about it) and waits
# until the window manager has framed its window, found by its exact title.
desk_start_program() {
    local state
    DESK_RUNTIME=$(mktemp -d) || fail "cannot create a runtime folder"
    chmod 700 "$DESK_RUNTIME"
    WIN=''
    XDG_RUNTIME_DIR=$DESK_RUNTIME QT_QPA_PLATFORM=xcb "${DESK_LAUNCH[@]}" "$DESK_PROGRAM" "${DESK_ARGS[@]}" \
        >"$DESK_ARTEFACTS/stdout.log" 2>"$DESK_ARTEFACTS/stderr.log" &
    DESK_APP_PID=$!
    if ! desk_wait_until "$DESK_START_MS" desk_find_window; then
        import -window root "$DESK_ARTEFACTS/no-window.png" 2>/dev/null
        desk_alive "$DESK_APP_PID" && state=running || state=ended
        fail "no framed window titled \"$DESK_TITLE\" within $((DESK_START_MS / 1000)) s; the program has $state;" \
            "managed windows: $(wmctrl -l 2>&1); named windows: $(xwininfo -root -tree 2>&1 | grep -c '"')" \
            "$(xwininfo -root -tree 2>&1 | grep -i -E 'quoltera|vantrel')"
    fi
}

# desk_wait_exit START_MS HANG_MS: waits for the program to end, without polling, and sets
# DESK_RC to its exit status and DESK_EXIT_MS to the milliseconds from START_MS to its end. A
# program that still runs after HANG_MS is killed, and DESK_RC is then "hang".
desk_wait_exit() {
    local start=$1 hang=$2 watchdog ended=''
    sleep "$((hang / 1000)).$(printf '%03d' $((hang % 1000)))" &
    watchdog=$!
    wait -n -p ended "$DESK_APP_PID" "$watchdog"
    DESK_RC=$?
    now_ms
    DESK_EXIT_MS=$((NOW - start))
    if [ "$ended" = "$watchdog" ]; then
        kill -KILL "$DESK_APP_PID" 2>/dev/null
        wait "$DESK_APP_PID" 2>/dev/null
        DESK_RC=hang
    else
        # KILL: a watchdog that is still the shell's fork, before it became sleep, would run this
        # script's traps on TERM and take the X server down with it.
        kill -KILL "$watchdog" 2>/dev/null
        wait "$watchdog" 2>/dev/null
    fi
    DESK_APP_PID=''
    rm -rf -- "$DESK_RUNTIME"
    DESK_RUNTIME=''
}

# desk_geometry [WINDOW]: sets the client area's screen position and size (CX CY CW CH), the frame
# extents (FL FR FT FB) and the outer frame's position and size (OX OY OW OH) of WINDOW, by default
# the program's.
desk_geometry() {
    local info extents window=${1:-$WIN}
    info=$(xwininfo -id "$window" 2>/dev/null) || fail "window $window is gone"
    CX=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
    CY=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
    CW=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
    CH=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r FL FR FT FB <<<"$extents"
    [ -n "$CX" ] && [ -n "$CW" ] && [ -n "${FB:-}" ] || fail "cannot read the geometry of window $window"
    OX=$((CX - FL)) OY=$((CY - FT)) OW=$((CW + FL + FR)) OH=$((CH + FT + FB))
}

# desk_wm_state [WINDOW]: prints the states the window manager gives WINDOW (by default the
# program's), _NET_WM_STATE without its prefix, sorted, one space after each ("" in the normal
# state). Left out are the states that say which window has the focus or wants it (FOCUSED,
# DEMANDS_ATTENTION) and ABOVE: fluxbox keeps a full-screen window above the others only while it
# is the one last made full screen, whatever the window does (seen with two stock Qt windows).
desk_wm_state() {
    local window=${1:-$WIN} property
    property=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null) || fail "window $window is gone"
    sed -n 's/^_NET_WM_STATE(ATOM) = //p' <<<"$property" | tr -d ' ' | tr ',' '\n' |
        sed 's/^_NET_WM_STATE_//' | grep -v -x -e FOCUSED -e DEMANDS_ATTENTION -e ABOVE -e '' |
        sort | tr '\n' ' '
}

# desk_active WINDOW: WINDOW is the active window (some window managers name a second one after it).
desk_active() { [ "$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# *\(0x[0-9a-f]*\).*/\1/p')" = "$(printf '0x%x' "$1")" ]; }

# desk_activate WINDOW: has the window manager give WINDOW the focus, as a click on it would.
desk_activate() {
    wmctrl -i -a "$1" || fail "wmctrl could not activate window $1"
    desk_wait_until 5000 desk_active "$1" || fail "window $1 did not become the active window"
}

desk_geometry_text() { echo "outer ${OW}x${OH} at ($OX,$OY), client ${CW}x${CH} at ($CX,$CY), frame $FL,$FR,$FT,$FB"; }

# The program adjusts its size once it learns its frame; wait until the geometry has held still for
# a second so that a test sees the settled window.
desk_wait_settled() {
    local last='' same_since=0 start
    now_ms
    start=$NOW
    while :; do
        desk_geometry
        now_ms
        if [ "$(desk_geometry_text)" != "$last" ]; then
            last=$(desk_geometry_text) same_since=$NOW
        elif [ $((NOW - same_since)) -ge 1000 ]; then
            return 0
        fi
        [ $((NOW - start)) -lt 10000 ] || fail "the window's geometry did not settle within 10 s: $last"
        sleep 0.1
    done
}

# desk_shot NAME: saves the window with its frame as NAME.png in the artefacts folder.
desk_shot() {
    desk_geometry
    import -window root -crop "$(printf '%dx%d%+d%+d' "$OW" "$OH" "$OX" "$OY")" +repage \
        "$DESK_ARTEFACTS/$1.png" || fail "screenshot $1 failed"
}

desk_shot_screen() { import -window root "$DESK_ARTEFACTS/$1.png" || fail "screenshot $1 failed"; }

# The region of the client area that holds the figure at the window's current height, as an
# ImageMagick crop geometry (the label's layout scales with the outer height).
desk_figure_region() {
    desk_geometry
    echo "${CW}x$((DESK_FIGURE_BOTTOM * OH / DESK_OUTER_H))+0+0"
}

desk_frame_watch_built() {
    [ -x "$DESK_FRAME_WATCH" ] || fail "the recorder $DESK_FRAME_WATCH is not built (target frame_watch)"
}

# Prints one hash of the pixels of REGION of the client area.
desk_sample() {
    local line
    desk_frame_watch_built
    line=$("$DESK_FRAME_WATCH" "$WIN" "$1" 0 0) || fail "could not sample the window"
    echo "${line#* }"
}

# desk_record FILE REGION CHANGES DEADLINE_MS: samples REGION until the picture has changed
# CHANGES times or DEADLINE_MS has passed, as the server reports drawing and at least every 50 ms
# (frame_watch). Writes one line per sample, "START_MS HASH".
desk_record() {
    desk_frame_watch_built
    "$DESK_FRAME_WATCH" "$WIN" "$2" "$3" "$4" >"$1" || fail "could not sample the window"
}

# Collapses a recording into its runs of equal pictures: "START_MS HASH" of each run's first
# sample. The first run began before the recording did, so only later runs mark changes.
desk_runs() { awk '$2 != last { print; last = $2 }' "$1"; }

# desk_pace FILE: from a recording, prints "CHANGES MEDIAN_MS MIN_MS MAX_GAP_MS": the number of
# changes seen, the median and the shortest interval between them, and the longest gap between
# two samples (how far a change may lie from where the samples place it).
desk_pace() {
    awk '
        NR > 1 && $1 - prev > gap { gap = $1 - prev }
        { prev = $1 }
        $2 != last { if (NR > 1) t[++n] = $1; last = $2 }
        END {
            m = 0
            for (i = 2; i <= n; i++) d[++m] = t[i] - t[i - 1]
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (d[j] < d[i]) { x = d[i]; d[i] = d[j]; d[j] = x }
            median = m ? (m % 2 ? d[(m + 1) / 2] : (d[m / 2] + d[m / 2 + 1]) / 2) : 0
            printf "%d %d %d %d\n", n, median, m ? d[1] : 0, gap + 0
        }' "$1"
}

# desk_check_pace NAME DELAY_MS: records the figure (samples-NAME.txt) until it has changed seven
# times, and fails unless it did, about DELAY_MS apart: at a median interval from 0.9 to 2 times
# DELAY_MS. Sets MEDIAN, SHORTEST and GAP as desk_pace gives them, for checks of the test's own.
desk_check_pace() {
    local name=$1 delay=$2 changes
    desk_record "$DESK_ARTEFACTS/samples-$name.txt" "$(desk_figure_region)" 7 $((delay * 7 * 2 + 3000))
    read -r changes MEDIAN SHORTEST GAP < <(desk_pace "$DESK_ARTEFACTS/samples-$name.txt")
    note "$name: $changes changes, median interval $MEDIAN ms, shortest $SHORTEST ms (expected $delay ms; sampling gap up to $GAP ms)"
    [ "$changes" -ge 7 ] || fail "$name: only $changes changes at a delay of $delay ms"
    [ "$MEDIAN" -ge $((delay * 9 / 10)) ] || fail "$name: the figure changes every $MEDIAN ms, faster than $delay ms"
    [ "$MEDIAN" -le $((delay * 2)) ] || fail "$name: the figure changes every $MEDIAN ms, far slower than $delay ms"
}

# Milliseconds that one sample of REGION takes, the slowest of five.
desk_sample_cost() {
    local start slowest=0
    for _ in 1 2 3 4 5; do
        now_ms
        start=$NOW
        desk_sample "$1" >/dev/null
        now_ms
        [ $((NOW - start)) -gt "$slowest" ] && slowest=$((NOW - start))
    done
    echo "$slowest"
}

desk_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WIN" ]; }

# Replaces the delay field's text by typing, as a person does: select all, type the number.
desk_type_delay() {
    desk_wait_until 5000 desk_focused || fail "the window does not have the keyboard focus"
    xdotool key --clearmodifiers ctrl+a || fail "xdotool key failed"
    xdotool type --delay 40 "$1" || fail "xdotool type failed"
}

# desk_click_arrow up|down COUNT: clicks one of the field's arrow buttons COUNT times. The
# buttons sit at the field's right edge, up over down.
desk_click_arrow() {
    local x y
    desk_geometry
    x=$((CX + DESK_FIELD_LEFT + DESK_FIELD_W - 7))
    case $1 in
    up) y=$((CY + DESK_FIELD_TOP + DESK_FIELD_H / 4)) ;;
    down) y=$((CY + DESK_FIELD_TOP + DESK_FIELD_H * 3 / 4)) ;;
    *) fail "desk_click_arrow: no arrow $1" ;;
    esac
    xdotool mousemove --sync "$x" "$y" || fail "xdotool mousemove failed"
    xdotool click --repeat "$2" --delay 60 1 || fail "xdotool click failed"
}
