"""Started as launchers, cron jobs and scripts start programs: with standard error, output and
input closed, and without a runtime folder (so that Qt warns as it starts), the program opens its
window every time, and SIGTERM ends it with exit code 0. A closed descriptor must not become the
display connection's number, where a warning meant for standard error would wreck it."""

import os
import signal

import pytest

from desk import TITLE, note, now_ms

# Starts each way: before the program took the closed numbers, every start hung here; twenty take
# a few seconds.
STARTS = 20
CLOSED = {"error": "2>&-", "output_and_error": ">&- 2>&-", "all_three": "<&- >&- 2>&-"}


@pytest.mark.parametrize("closed", list(CLOSED))
def test_launcher_start_descriptors_closed_window_every_time_term_ends_with_zero(desk, closed):
    # sh closes them and execs the program in its own place, so the process is the program.
    launch = ("sh", "-c", f'exec "$0" {CLOSED[closed]}')
    for start in range(1, STARTS + 1):
        program = desk.start_program(launch=launch, environment={"XDG_RUNTIME_DIR": None},
                                     start_seconds=15)
        fds = {fd: os.readlink(f"/proc/{program.pid}/fd/{fd}") for fd in (0, 1, 2)
               if os.path.lexists(f"/proc/{program.pid}/fd/{fd}")}
        asked = now_ms()
        program.process.send_signal(signal.SIGTERM)
        rc = program.wait_exit(asked, 5000)
        note(f"{closed}, start {start}: window {program.win:#x}, descriptors {fds}, "
             f"ended {program.exit_ms} ms after SIGTERM with {rc}")
        assert rc == 0, f"{closed}, start {start}: exit status {rc} after SIGTERM"
        assert not desk.x.windows_named(TITLE), f"{closed}, start {start}: the window stayed"
