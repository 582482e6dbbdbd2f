#!/usr/bin/env bash
# A Wayland compositor going away while the figure dances ends the program within 2 s, as the X
# server going away does (display_loss.sh): exit status 1, not a crash, and the last line on
# standard error is the program's own, after whatever the platform said. Both ways a compositor
# goes: killed outright, and ended in order by SIGTERM.
#   wayland_loss.sh PROGRAM ARTEFACTS_DIR
source "$(dirname "$0")/lib.sh" "$@"
command -v weston >/dev/null || fail "weston is missing (Debian package weston); scripts/deps installs it"
[ -n "$(find /usr/lib -path '*/qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
    fail "Qt's Wayland platform plugin is missing (Debian package qt6-wayland); scripts/deps installs it"
[ -x "$DESK_PROGRAM" ] || fail "the program $DESK_PROGRAM is not built"
mkdir -p "$DESK_ARTEFACTS" || fail "cannot create $DESK_ARTEFACTS"
rm -rf -- "$DESK_ARTEFACTS"/*
unset DISPLAY QT_QPA_PLATFORM

readonly OWN_LINE='quoltera: the connection to the display server broke; the window is gone'

# The number of frames the program's surfaces have committed so far, from the compositor's log
# of every request its clients make.
commits() { grep -c 'wl_surface@[0-9]*\.commit()' "$log"; }
committed_since() { [ "$(commits)" -ge $(($1 + 3)) ]; }

for signal in KILL TERM; do
    run=$DESK_ARTEFACTS/$signal log=$DESK_ARTEFACTS/$signal/weston.log
    compositor_runtime=$run/compositor-runtime
    mkdir -p -m 700 "$compositor_runtime" || fail "cannot create $compositor_runtime"
    XDG_RUNTIME_DIR=$compositor_runtime weston --backend=headless-backend.so --use-pixman \
        --socket=quoltera-test --width=1024 --height=768 --idle-time=0 \
        --logger-scopes=log,proto --log="$log" >"$run/weston.out" 2>&1 &
    DESK_WM_PID=$! # the compositor is the window manager
    export WAYLAND_DISPLAY=$compositor_runtime/quoltera-test
    desk_wait_until 10000 test -S "$WAYLAND_DISPLAY" ||
        fail "$signal: weston did not open its socket within 10 s: $(tail -5 "$run/weston.out")"

    DESK_RUNTIME=$(mktemp -d) || fail "cannot create a runtime folder"
    chmod 700 "$DESK_RUNTIME"
    XDG_RUNTIME_DIR=$DESK_RUNTIME QT_QPA_PLATFORM=wayland "$DESK_PROGRAM" \
        >"$run/stdout.log" 2>"$run/stderr.log" &
    DESK_APP_PID=$!
    desk_wait_until 10000 grep -q 'xdg_toplevel@[0-9]*\.set_title("Vantrel dancing Quoltera...")' "$log" ||
        fail "$signal: no window within 10 s; stderr: $(head -c 2000 "$run/stderr.log")"
    # Dancing, so the compositor goes while frames come: three more frames drawn.
    desk_wait_until 10000 committed_since "$(commits)" ||
        fail "$signal: the window drew no three frames within 10 s"

    now_ms
    kill "-$signal" "$DESK_WM_PID"
    desk_wait_exit "$NOW" 2000
    wait "$DESK_WM_PID" 2>/dev/null
    DESK_WM_PID=''
    note "$signal: ended ${DESK_EXIT_MS} ms after the compositor got SIG$signal, with exit status $DESK_RC; stderr: $(head -c 500 "$run/stderr.log")"
    [ "$DESK_RC" != hang ] || fail "$signal: the program still ran 2 s after the compositor went"
    [ "$DESK_RC" -lt 128 ] || fail "$signal: the program was ended by signal $((DESK_RC - 128))"
    [ "$DESK_RC" = 1 ] || fail "$signal: the program ended with exit status $DESK_RC, not 1"
    last=$(tail -n 1 "$run/stderr.log")
    [ "$last" = "$OWN_LINE" ] || fail "$signal: the last line on stderr is not the program's own: \"$last\""
    [ "$(grep -c -x -F "$OWN_LINE" "$run/stderr.log")" = 1 ] ||
        fail "$signal: the program's line came more than once: $(cat "$run/stderr.log")"
done
note "PASS"
