"""Closing the window through the window manager ends the process within a second, with exit code
0 and nothing at all on stderr: right after the window appears, while it dances at the starting
delay, and while it dances at the shortest delay (ticks then cross the close most often). Ctrl+Q
and Ctrl+W, pressed as a person presses them with the keyboard focus in the delay field, end it
the same way, dancing or paused."""

import shutil

import pytest

from desk import SANITIZER, note, now_ms, pace

# Under AddressSanitizer the leak check runs as the process ends, which on a busy machine takes
# up to a second by itself.
LIMIT_MS = 3000 if SANITIZER else 1000

CASES = [
    # name                  typed delay  changes before  how: the window manager's close, or keys
    ("at-once",             None,        0,              "wm"),
    ("dancing-200ms",       None,        3,              "wm"),
    ("dancing-20ms-1",      20,          20,             "wm"),
    ("dancing-20ms-2",      20,          20,             "wm"),
    ("dancing-20ms-3",      20,          20,             "wm"),
    ("ctrl-q-at-once",      None,        0,              "ctrl+q"),
    ("ctrl-q-dancing-20ms", 20,          20,             "ctrl+q"),
    ("ctrl-w-dancing-20ms", 20,          20,             "ctrl+w"),
    # Paused first with the Pause key.
    ("ctrl-w-paused",       20,          20,             "pause+ctrl+w"),
]


@pytest.mark.parametrize("name,delay,changes,how", CASES, ids=[case[0] for case in CASES])
def test_close_by_window_manager_ctrl_q_or_ctrl_w_exits_zero_within_one_second(
        desk, name, delay, changes, how):
    program = desk.start_program()
    if delay is not None:
        program.type_delay(delay)
    if changes:
        seen = pace(program.record(f"samples-{name}", program.figure_region(), changes, 10000))
        assert seen.changes >= changes, \
            f"{name}: the figure changed only {seen.changes} times before the close"
    if how.startswith("pause+"):
        program.key("Pause")
        how = how.removeprefix("pause+")
    program.shot(name)
    # The time counts from the moment the request has gone out to the process's end, seen
    # without polling: the program's own part, not the tools' start on a busy machine. A
    # process still there after 10 s hangs.
    if how == "wm":
        desk.x.close_window(program.win)
    else:
        program.wait_focused()
        program.key(how)
    start = now_ms()
    rc = program.wait_exit(start, 10000)
    shutil.copy(program.err, f"{desk.artefacts}/stderr-{name}.log")
    assert rc != "hang", f"{name}: the process still runs 10 s after the window was closed"
    note(f"{name}: ended {program.exit_ms} ms after the close with exit code {rc}")
    assert program.exit_ms <= LIMIT_MS, \
        f"{name}: ended {program.exit_ms} ms after the window was closed, expected within {LIMIT_MS} ms"
    assert rc == 0, f"{name}: exit code"
    assert program.stderr() == "", f"{name}: the program wrote to stderr"
