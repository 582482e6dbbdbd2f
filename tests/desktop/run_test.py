#!/usr/bin/python3
"""run_test.py SECONDS -- COMMAND...: runs one desktop test's COMMAND (pytest, maybe inside
dbus-run-session) as the build runs it, within SECONDS, the build's timeout of the test, and takes
down every process the test started, however it ends.

The build ends a test that overruns its timeout by killing the process it started, and nothing
of what that one started. So this stands between the two: it is a subreaper (every process the
test leaves without a parent becomes its child, whatever process group or session it made for
itself), it ends COMMAND 5 s before the build's timeout would, and as COMMAND ends it kills what
is left. It tells pytest the moment it will do so (DESK_DEADLINE, in time.monotonic()'s seconds,
the same clock in every process), so that each test ends itself in time to tear down first
(conftest.py)."""

import ctypes
import os
import subprocess
import sys
import time

import psutil

PR_SET_CHILD_SUBREAPER = 36
# What the build's timeout leaves after this has ended the test: the last processes' reaping.
LAST_SECONDS = 5


def described(process):
    try:
        return f"{process.name()} ({process.pid})"
    except psutil.Error:
        return f"({process.pid})"


def take_down(me, why):
    """Kills every process below this one and reaps them; says which, and WHY, if any."""
    left = me.children(recursive=True)
    if left:
        print(f"run_test.py: {why}: {', '.join(described(p) for p in left)}", file=sys.stderr,
              flush=True)
    for process in left:
        try:
            process.kill()
        except psutil.Error:
            pass
    psutil.wait_procs(left, timeout=3)
    # What became ours while those were killed (their children, made orphans).
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG) == (0, 0):
                break
        except ChildProcessError:
            break


def main(arguments):
    if len(arguments) < 3 or arguments[1] != "--":
        sys.exit(__doc__.split(":", 1)[0] + ": usage: run_test.py SECONDS -- COMMAND...")
    seconds = float(arguments[0])
    command = arguments[2:]
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1) != 0:
        sys.exit(f"run_test.py: cannot become a subreaper: {os.strerror(ctypes.get_errno())}")
    deadline = time.monotonic() + seconds - LAST_SECONDS
    me = psutil.Process()
    test = subprocess.Popen(command, env=dict(os.environ, DESK_DEADLINE=f"{deadline:.3f}"))
    try:
        status = test.wait(max(0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        take_down(me, f"the test still ran {seconds - LAST_SECONDS:g} s on, ended with every "
                      "process it started")
        return 1
    except KeyboardInterrupt:
        take_down(me, "interrupted; ended with every process the test started")
        return 1
    take_down(me, "left running by the test, ended")
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
