#!/usr/bin/env bash
# Under a Wayland compositor (weston, headless, drawing in memory) the program reports the
# application id that names its launcher, dances, and ends on SIGTERM with exit code 0 and nothing
# on stderr. Nothing here drives input (the headless compositor has no seat), so the window is
# closed by the request to end that a session sends at logout.
#   wayland.sh PROGRAM ARTEFACTS_DIR LAUNCHER   (LAUNCHER: the .desktop file that is installed)
source "$(dirname "$0")/lib.sh" "$@"
LAUNCHER=${3:?usage: wayland.sh PROGRAM ARTEFACTS_DIR LAUNCHER}
for tool in weston:weston weston-screenshooter:weston convert:imagemagick md5sum:coreutils; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:}); scripts/deps installs it"
done
[ -n "$(find /usr/lib -path '*/qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] ||
    fail "Qt's Wayland platform plugin is missing (Debian package qt6-wayland); scripts/deps installs it"
[ -x "$DESK_PROGRAM" ] || fail "the program $DESK_PROGRAM is not built"
mkdir -p "$DESK_ARTEFACTS" || fail "cannot create $DESK_ARTEFACTS"
rm -rf -- "$DESK_ARTEFACTS"/*
unset DISPLAY QT_QPA_PLATFORM

# The compositor's runtime folder holds its socket; the program gets a folder of its own.
compositor_runtime=$DESK_ARTEFACTS/compositor-runtime
mkdir -m 700 "$compositor_runtime" || fail "cannot create $compositor_runtime"
# --debug opens the screenshot protocol; the proto scope logs every request clients make.
XDG_RUNTIME_DIR=$compositor_runtime weston --backend=headless-backend.so --use-pixman \
    --socket=quoltera-test --width=1024 --height=768 --idle-time=0 --debug \
    --logger-scopes=log,proto --log="$DESK_ARTEFACTS/weston.log" >"$DESK_ARTEFACTS/weston.out" 2>&1 &
DESK_WM_PID=$! # the compositor is the window manager
export WAYLAND_DISPLAY=$compositor_runtime/quoltera-test
desk_wait_until 10000 test -S "$WAYLAND_DISPLAY" ||
    fail "weston did not open its socket within 10 s: $(cat "$DESK_ARTEFACTS/weston.out" "$DESK_ARTEFACTS/weston.log" 2>/dev/null | tail -5)"

# shot NAME: the compositor's picture of the whole output as NAME.png.
shot() {
    local made
    rm -f "$compositor_runtime"/wayland-screenshot-*.png
    (cd "$compositor_runtime" && XDG_RUNTIME_DIR=$compositor_runtime weston-screenshooter) >/dev/null 2>&1 || return 1
    made=("$compositor_runtime"/wayland-screenshot-*.png)
    [ -f "${made[0]}" ] && mv "${made[0]}" "$DESK_ARTEFACTS/$1.png"
}
# The panel at the top shows the time; only what lies below it is compared.
readonly BELOW_PANEL=1024x700+0+68

# below NAME: a hash of the picture NAME.png below the panel.
below() { convert "$DESK_ARTEFACTS/$1.png" -crop "$BELOW_PANEL" +repage rgb:- | md5sum | cut -c1-32; }
# The desktop, once its shell has drawn it and it has faded in: two pictures alike in a row.
desktop_settled() {
    local previous=$desktop_hash
    shot desktop || return 1
    desktop_hash=$(below desktop)
    [ "$desktop_hash" = "$previous" ] && [ "$(convert "$DESK_ARTEFACTS/desktop.png" -format %k info:)" -gt 16 ]
}
desktop_hash=''
desk_wait_until 10000 desktop_settled || fail "weston shows no settled desktop within 10 s (see desktop.png)"

# Under AddressSanitizer the program's allocations are traced through unwind tables, not frame
# pointers. Qt's EGL integration starts Mesa's software driver here (no render node under a
# compositor that draws in memory); on AMD processors the driver keeps its cache topology in a
# global block that it never frees, and the driver is unloaded at the end, so LeakSanitizer sees the
# block lost. The driver has no frame pointers: without this the trace stops inside it, at a module
# already gone, and the suppression (libEGL_mesa, which loaded the driver) cannot find its name.
# It costs about three seconds of processor at the start, once.
if [ "${DESK_SANITIZER:-}" = address ]; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
fi
DESK_RUNTIME=$(mktemp -d) || fail "cannot create a runtime folder"
chmod 700 "$DESK_RUNTIME"
XDG_RUNTIME_DIR=$DESK_RUNTIME QT_QPA_PLATFORM=wayland "$DESK_PROGRAM" \
    >"$DESK_ARTEFACTS/stdout.log" 2>"$DESK_ARTEFACTS/stderr.log" &
DESK_APP_PID=$!

toplevel_says() { grep -q "xdg_toplevel@[0-9]*\.$1" "$DESK_ARTEFACTS/weston.log"; }
desk_wait_until 10000 toplevel_says 'set_title("Vantrel dancing Quoltera...")' ||
    fail "no window titled \"$DESK_TITLE\" within 10 s; the program $(desk_alive "$DESK_APP_PID" && echo runs || echo has ended): $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
app_id=$(grep -o 'xdg_toplevel@[0-9]*\.set_app_id("[^"]*")' "$DESK_ARTEFACTS/weston.log" | tail -n 1 | sed 's/.*("//; s/")$//')
[ "$app_id" = "$(basename "$LAUNCHER" .desktop)" ] ||
    fail "the window's application id is \"$app_id\", but the launcher is $(basename "$LAUNCHER")"
note "application id: $app_id"

# window_box: where the window is (the compositor chose the place): the box around everything
# that differs from the empty desktop. Sets BOX as a crop geometry of the window's upper part,
# which holds the figure and not the delay field, whose caret may blink.
window_box() {
    local box w h x y
    shot window || return 1
    box=$(convert "$DESK_ARTEFACTS/desktop.png" "$DESK_ARTEFACTS/window.png" -crop "$BELOW_PANEL" +repage \
        -compose difference -composite -threshold 0 -format '%@' info: 2>/dev/null) || return 1
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
    w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
    [ "$w" -ge 100 ] && [ "$h" -ge 150 ] || return 1
    WINDOW_W=$w WINDOW_H=$h
    BOX="${w}x$((h * 6 / 10))+$x+$((y + 68))"
}
desk_wait_until 10000 window_box || fail "the window did not appear on the output within 10 s (see window.png)"
note "window's upper part: $BOX"
# weston draws no frame: the window is its client area and the title bar Qt draws on it, and
# that outer size is the layout's, on the output and as the program tells the compositor.
[ "${WINDOW_W}x$WINDOW_H" = "${DESK_OUTER_W}x$DESK_OUTER_H" ] ||
    fail "the window shows at ${WINDOW_W}x$WINDOW_H on the output, not ${DESK_OUTER_W}x$DESK_OUTER_H (see window.png)"
told=$(grep -o 'xdg_surface@[0-9]*\.set_window_geometry([^)]*)' "$DESK_ARTEFACTS/weston.log" | tail -n 1)
[[ $told == *"(0, 0, $DESK_OUTER_W, $DESK_OUTER_H)" ]] ||
    fail "the program tells weston its window is ${told:-nothing}, not ${DESK_OUTER_W}x$DESK_OUTER_H"

# The figure first shows an "X", then frame after frame: three changes prove the dance.
changes=0 last='' index=0
now_ms
start=$NOW
while [ "$changes" -lt 3 ] && [ $((NOW - start)) -lt 10000 ]; do
    index=$((index + 1))
    shot "sample-$index" || fail "weston-screenshooter failed"
    hash=$(convert "$DESK_ARTEFACTS/sample-$index.png" -crop "$BOX" +repage rgb:- | md5sum | cut -c1-32)
    [ -n "$last" ] && [ "$hash" != "$last" ] && changes=$((changes + 1))
    last=$hash
    now_ms
done
[ "$changes" -ge 3 ] || fail "the figure changed $changes times in 10 s ($index pictures), expected a dance"
note "the figure changed $changes times in $index pictures"

now_ms
kill -TERM "$DESK_APP_PID"
desk_wait_exit "$NOW" 5000
note "ended $DESK_EXIT_MS ms after SIGTERM with exit code $DESK_RC"
[ "$DESK_RC" = 0 ] || fail "exit code $DESK_RC after SIGTERM, expected 0"
[ ! -s "$DESK_ARTEFACTS/stderr.log" ] || fail "the program wrote to stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
! grep -q 'wl_display@[0-9]*\.error' "$DESK_ARTEFACTS/weston.log" ||
    fail "the compositor reported a protocol error: $(grep 'wl_display@[0-9]*\.error' "$DESK_ARTEFACTS/weston.log" | head -n 3)"
note "PASS"
