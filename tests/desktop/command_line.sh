#!/usr/bin/env bash
# The program started from a terminal, run by run: with --help, -h and --version it answers on
# standard output and ends with 0, display or not, opening no window; an answer that cannot be
# written (to /dev/full) ends it with 1 and one line that says why. With any other argument the
# window opens and one line on standard error names the argument, its bytes that are not UTF-8
# escaped; "-session ID" opens it without a word, and so does "--", after which even "--help" is
# an argument. With no display it can open (none named, one that is not there, one that refuses
# it) it ends with 1 at once, with one line on standard error that says what to set; with
# QT_QPA_PLATFORM naming no platform that can start (one that does not exist, Wayland where only
# X runs, a list of such) the last line names the variable, its value and the platforms there
# are. Warnings of a platform that starts still reach standard error.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
command -v xauth >/dev/null || fail "xauth is missing (Debian package xauth); scripts/deps installs it"
desk_start_screen
# The screen a window would open on: the one with the window manager, whose client list records
# every window it has managed, however briefly.
readonly SCREEN=$DISPLAY

# An answer or a failure to start comes within a second; a program that waits for something
# (a display that does not answer, a bus) takes many. Under AddressSanitizer the start and the
# leak check at the end take their own time: 140-290 ms on a machine running other tests, but
# once 1376 ms on one running the sanitizer suite four tests at a time, so there the bound is
# three seconds.
if [ -n "${DESK_SANITIZER:-}" ]; then readonly limit_ms=3000; else readonly limit_ms=1000; fi

# A second X server, which refuses every client without its key (and the program has none).
REFUSING_PID=''
cleanup() {
    [ -z "$REFUSING_PID" ] || { kill "$REFUSING_PID" 2>/dev/null && wait "$REFUSING_PID" 2>/dev/null; }
    desk_cleanup
}
trap cleanup EXIT
start_refusing_screen() {
    local key
    key=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    # The server takes every key in its file, whatever display the entry names; a client looks
    # the key up under the display's number, which the server chooses as it starts.
    rm -f "$DESK_ARTEFACTS/refusing.auth"
    xauth -q -f "$DESK_ARTEFACTS/refusing.auth" add :0 . "$key" 2>>"$DESK_ARTEFACTS/xauth.log" || fail "xauth could not write a key"
    desk_xvfb "$DESK_ARTEFACTS/refusing-xvfb.log" -auth "$DESK_ARTEFACTS/refusing.auth"
    REFUSING_PID=$XVFB_PID REFUSING=$XVFB_DISPLAY
    xauth -q -f "$DESK_ARTEFACTS/refusing.auth" add "$REFUSING" . "$key" 2>>"$DESK_ARTEFACTS/xauth.log" || fail "xauth could not write a key"
    # Up when a client with the key gets in.
    desk_wait_until 10000 env XAUTHORITY="$DESK_ARTEFACTS/refusing.auth" xdpyinfo -display "$REFUSING" >/dev/null 2>&1 ||
        fail "the second X server on $REFUSING does not let a client with its key in (see $DESK_ARTEFACTS/refusing-xvfb.log)"
}
start_refusing_screen
# The refusal itself, seen by a client of X's own: without the key, no way in.
! XAUTHORITY=/nonexistent xdpyinfo -display "$REFUSING" >/dev/null 2>&1 ||
    fail "the X server on $REFUSING lets a client without its key in"
# A display number that no server holds, nor takes while the test runs: an X server that chooses
# its own number (as every test's does) takes the lowest one free, far below this one.
absent=65000
while [ -e "/tmp/.X11-unix/X$absent" ] || [ -e "/tmp/.X$absent-lock" ]; do absent=$((absent + 1)); done

readonly OUT=$DESK_ARTEFACTS/stdout.log ERR=$DESK_ARTEFACTS/stderr.log

# run_to_end ENV... -- ARGUMENT...: runs the program through env(1) with ENV and ARGUMENTs, its
# window (if any) on SCREEN, and waits for its end (killed after 5 s); sets DESK_RC and
# DESK_EXIT_MS, and WINDOWS to the number of windows the window manager managed meanwhile.
run_to_end() {
    local environment=() spy
    while [ "$1" != -- ]; do environment+=("$1") && shift; done
    shift
    xprop -display "$SCREEN" -root -spy _NET_CLIENT_LIST >"$DESK_ARTEFACTS/clients.log" 2>&1 &
    spy=$!
    desk_wait_until 5000 test -s "$DESK_ARTEFACTS/clients.log" || fail "xprop reports no client list"
    DESK_RUNTIME=$(mktemp -d) || fail "cannot create a runtime folder"
    chmod 700 "$DESK_RUNTIME"
    now_ms
    local start=$NOW
    : >"$OUT"
    # A private runtime folder, unless the run is to have none.
    local runtime=("XDG_RUNTIME_DIR=$DESK_RUNTIME")
    [[ " ${environment[*]} " != *" -u XDG_RUNTIME_DIR "* ]] || runtime=()
    env "${environment[@]}" "${runtime[@]}" "$DESK_PROGRAM" "$@" >"${STDOUT_TO:-$OUT}" 2>"$ERR" &
    DESK_APP_PID=$!
    desk_wait_exit "$start" 5000
    # A window that opened would still be in the list or have changed it by now.
    sleep 0.3
    kill "$spy" 2>/dev/null
    wait "$spy" 2>/dev/null
    local before after
    before=$(head -n 1 "$DESK_ARTEFACTS/clients.log" | grep -o '0x[0-9a-f]*' | sort -u)
    after=$(grep -o '0x[0-9a-f]*' "$DESK_ARTEFACTS/clients.log" | sort -u)
    WINDOWS=$(comm -13 <(echo "$before") <(echo "$after") | grep -c .)
}

# The runs that end by themselves:
#   name | environment (env(1) form, "," between, -u first) | arguments | exit code | stdout | stderr
# stdout: "" for nothing, "usage", "version", "full" (written to /dev/full, which takes nothing).
# stderr: "" for nothing, "no display" (the one line), "refused" (the one line, after the X
# server's own reason for the refusal, which the X library prints), "platform VALUE" (the line
# that names QT_QPA_PLATFORM and its VALUE, last), "full" (the one line of the failed write).
ended_runs="
help, no display          | -u DISPLAY,-u WAYLAND_DISPLAY      | --help          | 0 | usage   |
-h, no display            | -u DISPLAY,-u WAYLAND_DISPLAY      | -h              | 0 | usage   |
version, no display       | -u DISPLAY,-u WAYLAND_DISPLAY      | --version       | 0 | version |
help, with the screen     | DISPLAY=$SCREEN                    | --help          | 0 | usage   |
version, with the screen  | DISPLAY=$SCREEN                    | --version       | 0 | version |
help, output full         | -u DISPLAY,-u WAYLAND_DISPLAY      | --help          | 1 | full    | full
version, output full      | DISPLAY=$SCREEN                    | --version       | 1 | full    | full
no display                | -u DISPLAY,-u WAYLAND_DISPLAY      |                 | 1 |         | no display
no display, an argument   | -u DISPLAY,-u WAYLAND_DISPLAY      | --bogus         | 1 |         | ignoring+no display
display not there         | DISPLAY=:$absent                   |                 | 1 |         | no display
display refuses           | DISPLAY=$REFUSING,XAUTHORITY=/nonexistent |          | 1 |         | refused
no such platform          | DISPLAY=$SCREEN,QT_QPA_PLATFORM=bogus |              | 1 |         | platform bogus
Wayland where X runs      | -u WAYLAND_DISPLAY,DISPLAY=$SCREEN,QT_QPA_PLATFORM=wayland | | 1 | | platform wayland
Wayland, no runtime folder | -u XDG_RUNTIME_DIR,DISPLAY=$SCREEN,QT_QPA_PLATFORM=wayland | | 1 | | platform wayland
a list, none starts       | DISPLAY=$SCREEN,WAYLAND_DISPLAY=absent-$absent,QT_QPA_PLATFORM=wayland;bogus | | 1 | | platform wayland;bogus
"
usage_re='^Usage: quoltera '
version_re='^quoltera [0-9]+(\.[0-9]+)+$'
ignoring_line='quoltera: ignoring the argument "--bogus" (the only options are --help and --version)'
no_display_re='^quoltera: no display could be opened: .*DISPLAY.*WAYLAND_DISPLAY.*set '
# The platforms that every Debian install of Qt's platform plugins has.
platform_re='^quoltera: QT_QPA_PLATFORM is "VALUE", and no platform it names could start; the platforms available are .*wayland.*xcb'
full_line="quoltera: could not write to standard output: No space left on device"
refusal='Authorization required, but no authorization protocol specified'
help_text=''
while IFS='|' read -r name environment arguments code out err; do
    name=$(echo $name) code=$(echo $code) out=$(echo $out) err=$(echo $err)
    [ -n "$name" ] || continue
    IFS=',' read -r -a env_list <<<"$environment"
    env_args=()
    for e in "${env_list[@]}"; do
        e=$(echo $e)
        [ -z "$e" ] && continue
        # "-u NAME" is two words to env(1).
        if [[ $e == "-u "* ]]; then env_args+=(-u "${e#-u }"); else env_args+=("$e"); fi
    done
    read -r -a arg_list <<<"$arguments"
    STDOUT_TO=''
    [ "$out" != full ] || STDOUT_TO=/dev/full
    run_to_end "${env_args[@]}" -- "${arg_list[@]}"
    cp "$OUT" "$DESK_ARTEFACTS/stdout-${name//[^a-z]/_}.log"
    cp "$ERR" "$DESK_ARTEFACTS/stderr-${name//[^a-z]/_}.log"
    seen="exit code $DESK_RC after $DESK_EXIT_MS ms, windows: $WINDOWS; stdout: $(head -n 1 "$OUT" | head -c 300); stderr: $(head -c 600 "$ERR")"
    note "$name: $seen"
    [ "$DESK_RC" = "$code" ] || fail "$name: expected exit code $code; $seen"
    [ "$DESK_EXIT_MS" -lt "$limit_ms" ] || fail "$name: took ${DESK_EXIT_MS} ms, more than $limit_ms; $seen"
    [ "$WINDOWS" = 0 ] || fail "$name: a window opened; $seen"
    case $out in
    full) ;;
    '') [ ! -s "$OUT" ] || fail "$name: wrote to stdout; $seen" ;;
    usage)
        grep -q -E "$usage_re" "$OUT" || fail "$name: stdout is no usage; $seen"
        # -h and --help say the same.
        [ -z "$help_text" ] || [ "$(cat "$OUT")" = "$help_text" ] || fail "$name: not the usage of the first run"
        help_text=$(cat "$OUT")
        ;;
    version)
        [ "$(wc -l <"$OUT")" = 1 ] && grep -q -E "$version_re" "$OUT" ||
            fail "$name: stdout is no \"quoltera VERSION\" line; $seen"
        ;;
    esac
    case $err in
    '') [ ! -s "$ERR" ] || fail "$name: wrote to stderr; $seen" ;;
    full) [ "$(cat "$ERR")" = "$full_line" ] || fail "$name: expected the one line \"$full_line\"; $seen" ;;
    'platform '*)
        # Other libraries may say their piece first (libwayland does); the program's line is last.
        value=${err#platform }
        tail -n 1 "$ERR" | grep -q -E "${platform_re/VALUE/$value}" ||
            fail "$name: the last line does not name QT_QPA_PLATFORM, \"$value\" and the platforms there are; $seen"
        ! grep -q -i 'reinstall\|no display could be opened' "$ERR" || fail "$name: a line that blames something else; $seen"
        ;;
    'no display' | 'ignoring+no display' | refused)
        case $err in
        'no display') [ "$(wc -l <"$ERR")" = 1 ] || fail "$name: expected one line on stderr; $seen" ;;
        'ignoring+no display')
            [ "$(wc -l <"$ERR")" = 2 ] && [ "$(head -n 1 "$ERR")" = "$ignoring_line" ] ||
                fail "$name: expected the line that names the argument, then the one line; $seen"
            ;;
        refused)
            [ "$(grep -v -c -x -e '' -e "$refusal" "$ERR")" = 1 ] ||
                fail "$name: expected the server's reason and the one line; $seen"
            ;;
        esac
        tail -n 1 "$ERR" | grep -q -E "$no_display_re" || fail "$name: the last line does not say what to set; $seen"
        ! grep -q -i 'reinstall\|plugin' "$ERR" || fail "$name: Qt's advice got through; $seen"
        ;;
    esac
done <<<"$ended_runs"

# The runs whose window opens: found by its title and framed, then closed by the window manager.
#   name | what starts the program | arguments (printf's escapes stand for bytes) | stderr (a
#   regular expression; empty: nothing)
window_runs="
an unknown argument       |                      | --bogus             | ^quoltera: ignoring the argument \"--bogus\" \\(the only options are --help and --version\\)$
session restore           |                      | -session 10d3f2a9b7 |
end of the options        |                      | --                  |
help after the end        |                      | -- --help           | ^quoltera: ignoring the argument \"--help\" \\(after \"--\" no word is an option\\)$
bytes that are not UTF-8  |                      | t\\xffx\\xc2\\x9b[0m\\xc3\\xa4 | ^quoltera: ignoring the argument \"t\\\\xffx\\\\xc2\\\\x9b\\[0mä\" \\(the only
a warning at start        | env -u XDG_RUNTIME_DIR |                   | ^QStandardPaths: XDG_RUNTIME_DIR not set
"
while IFS='|' read -r name launch arguments err; do
    name=$(echo $name) err=$(echo "$err" | sed 's/^ *//; s/ *$//')
    [ -n "$name" ] || continue
    read -r -a DESK_LAUNCH <<<"$launch"
    read -r -a raw_args <<<"$arguments"
    DESK_ARGS=()
    for a in "${raw_args[@]}"; do DESK_ARGS+=("$(printf '%b' "$a")"); done
    desk_start_program
    desk_wait_settled
    desk_shot "window-${name//[^a-z]/_}"
    cp "$ERR" "$DESK_ARTEFACTS/stderr-${name//[^a-z]/_}.log"
    now_ms
    wmctrl -i -c "$WIN" || fail "$name: wmctrl could not close the window"
    desk_wait_exit "$NOW" 5000
    seen="exit code $DESK_RC; stdout: $(head -c 300 "$OUT"); stderr: $(head -c 600 "$ERR")"
    note "$name: the window opened; $seen"
    [ "$DESK_RC" = 0 ] || fail "$name: expected exit code 0 after the close; $seen"
    [ ! -s "$OUT" ] || fail "$name: wrote to stdout; $seen"
    if [ -z "$err" ]; then
        [ ! -s "$ERR" ] || fail "$name: wrote to stderr; $seen"
    else
        [ "$(wc -l <"$ERR")" = 1 ] && grep -q -E "$err" "$ERR" || fail "$name: expected one line on stderr matching $err; $seen"
    fi
done <<<"$window_runs"
note "PASS"
