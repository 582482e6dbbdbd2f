#!/usr/bin/env bash
# A request to end from outside (SIGTERM at logout or from kill, SIGINT from Ctrl+C in the
# terminal, SIGHUP when that terminal goes) closes the window the way the window manager's close
# does: the process ends promptly after the signal, with exit code 0 and nothing on stderr,
# while the figure dances at 20 ms. A second signal during the close changes nothing, and a signal
# that the program was started with ignored (nohup) stays ignored.
source "$(dirname "$0")/lib.sh" "$@"
desk_require_tools
desk_start_screen

# A bound that tells a program that hangs or dawdles from a busy machine: alone it ends within
# tens of milliseconds (bench/ measures how many), under a load of 6 on two cores it took up to
# 190 ms, and under AddressSanitizer the leak check as the process ends takes 100-300 ms more.
if [ -n "${DESK_SANITIZER:-}" ]; then readonly LIMIT_MS=3000; else readonly LIMIT_MS=1000; fi
# A shell starts its background jobs with SIGINT ignored; a terminal's foreground program has it.
DESK_LAUNCH=(env --default-signal=INT,HUP,TERM)

# dance_at_20ms NAME: starts the program, types a delay of 20 ms and waits until the figure has
# changed a few times, so that ticks are in flight when the signal comes.
dance_at_20ms() {
    local seen
    desk_start_program
    desk_type_delay 20
    desk_record "$DESK_ARTEFACTS/samples-$1.txt" "$(desk_figure_region)" 5 10000
    read -r seen _ < <(desk_pace "$DESK_ARTEFACTS/samples-$1.txt")
    [ "$seen" -ge 5 ] || fail "$1: the figure changed only $seen times before the signal"
}

# check_ended NAME: the program has ended in time, with 0 and a silent stderr.
check_ended() {
    note "$1: ended ${DESK_EXIT_MS} ms after the signal with exit status $DESK_RC"
    cp "$DESK_ARTEFACTS/stderr.log" "$DESK_ARTEFACTS/stderr-$1.log"
    [ "$DESK_RC" != hang ] || fail "$1: the program still ran 5 s after the signal"
    [ "$DESK_RC" = 0 ] || fail "$1: exit status $DESK_RC, expected 0"
    [ "$DESK_EXIT_MS" -le "$LIMIT_MS" ] || fail "$1: ended ${DESK_EXIT_MS} ms after the signal, expected within $LIMIT_MS ms"
    [ ! -s "$DESK_ARTEFACTS/stderr.log" ] || fail "$1: the program wrote to stderr: $(head -c 2000 "$DESK_ARTEFACTS/stderr.log")"
}

for signal in TERM INT HUP; do
    dance_at_20ms "SIG$signal"
    now_ms
    kill -s "$signal" "$DESK_APP_PID"
    desk_wait_exit "$NOW" 5000
    check_ended "SIG$signal"
done

# A second and third request while the first is being carried out.
dance_at_20ms repeated
now_ms
kill -s TERM "$DESK_APP_PID"
kill -s INT "$DESK_APP_PID"
kill -s TERM "$DESK_APP_PID"
desk_wait_exit "$NOW" 5000
check_ended repeated

# Started as nohup starts it: SIGHUP is ignored, and SIGTERM still ends it in order.
DESK_LAUNCH=(env --ignore-signal=HUP --default-signal=INT,TERM)
dance_at_20ms nohup
kill -s HUP "$DESK_APP_PID"
app_ended() { ! desk_alive "$DESK_APP_PID"; }
desk_wait_until 500 app_ended && fail "nohup: SIGHUP ended a program started with it ignored"
now_ms
kill -s TERM "$DESK_APP_PID"
desk_wait_exit "$NOW" 5000
check_ended nohup
note "PASS"
