"""A request to end from outside (SIGTERM at logout or from kill, SIGINT from Ctrl+C in the
terminal, SIGHUP when that terminal goes) closes the window the way the window manager's close
does: the process ends promptly after the signal, with exit code 0 and nothing on stderr, while
the figure dances at 20 ms. A second signal during the close changes nothing, and a signal that
the program was started with ignored (nohup) stays ignored."""

import shutil
import signal

import pytest

from desk import SANITIZER, alive, note, now_ms, pace

# A bound that tells a program that hangs or dawdles from a busy machine: alone it ends within
# tens of milliseconds (bench/ measures how many), under a load of 6 on two cores it took up to
# 190 ms, and under AddressSanitizer the leak check as the process ends takes 100-300 ms more.
LIMIT_MS = 3000 if SANITIZER else 1000
# A shell starts its background jobs with SIGINT ignored; a terminal's foreground program has it.
FROM_A_TERMINAL = ("env", "--default-signal=INT,HUP,TERM")
AS_NOHUP_STARTS_IT = ("env", "--ignore-signal=HUP", "--default-signal=INT,TERM")


def dance_at_20ms(desk, name, launch=FROM_A_TERMINAL):
    """The program started, dancing at 20 ms with ticks in flight."""
    program = desk.start_program(launch=launch)
    program.type_delay(20)
    seen = pace(program.record(f"samples-{name}", program.figure_region(), 5, 10000))
    assert seen.changes >= 5, f"{name}: the figure changed only {seen.changes} times before the signal"
    return program


def check_ended(desk, program, name):
    note(f"{name}: ended {program.exit_ms} ms after the signal with exit status {program.rc}")
    shutil.copy(program.err, f"{desk.artefacts}/stderr-{name}.log")
    assert program.rc != "hang", f"{name}: the program still ran 5 s after the signal"
    assert program.rc == 0, f"{name}: exit status"
    assert program.exit_ms <= LIMIT_MS, \
        f"{name}: ended {program.exit_ms} ms after the signal, expected within {LIMIT_MS} ms"
    assert program.stderr() == "", f"{name}: the program wrote to stderr"


SIGNALS = [("SIGTERM", [signal.SIGTERM]), ("SIGINT", [signal.SIGINT]), ("SIGHUP", [signal.SIGHUP]),
           # A second and third request while the first is being carried out.
           ("repeated", [signal.SIGTERM, signal.SIGINT, signal.SIGTERM])]


@pytest.mark.parametrize("name,signals", SIGNALS, ids=[name for name, _ in SIGNALS])
def test_end_signals_close_the_window_exit_zero_promptly(desk, name, signals):
    program = dance_at_20ms(desk, name)
    start = now_ms()
    for number in signals:
        program.process.send_signal(number)
    program.wait_exit(start, 5000)
    check_ended(desk, program, name)


def test_end_signals_started_as_nohup_hup_ignored_term_still_ends_it(desk):
    program = dance_at_20ms(desk, "nohup", AS_NOHUP_STARTS_IT)
    program.process.send_signal(signal.SIGHUP)
    assert not desk.x.wait(lambda: not alive(program.process), 0.5), \
        "nohup: SIGHUP ended a program started with it ignored"
    start = now_ms()
    program.process.send_signal(signal.SIGTERM)
    program.wait_exit(start, 5000)
    check_ended(desk, program, "nohup")
