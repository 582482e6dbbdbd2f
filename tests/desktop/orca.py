"""Orca, Debian's screen reader, as the tests and the benchmarks run it: one at a time among the
user's (orca_lock), its debug log read as it is written (Orca)."""

import fcntl
import os
import re
import select
import subprocess
import termios
import threading
import time

import psutil

from desk import DeskError, fail, settled

# Orca will not start while another Orca of the same user runs anywhere on the machine, and two
# builds' tests may run at once: each holds this lock for the life of its Orca, and waits up to
# LOCK_S seconds for the other's (tests/desktop/CMakeLists.txt's timeout allows for the test's).
LOCK = f"/tmp/quoltera-orca-{os.getuid()}.lock"
LOCK_S = 300
# "20:01:16.745182 - SPEECH OUTPUT: 'notification Dance paused.'{'established': False}"
SPEECH = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(.*)' ?(?:\{[^{}]*\})?\s*$")


class Orca:
    """Orca with a home of its own; heard() is what it has said so far.

    Orca writes its debug log through a buffer that it flushes only now and then, so a word it
    has said may reach a plain file long after. Written to a terminal, the log is flushed at
    every line: the log goes to a pseudo-terminal of the test's, read as it comes and kept in
    the artefacts too.
    """

    def __init__(self, desk, home):
        self.log = os.path.join(desk.artefacts, "orca-debug.txt")
        self.master, self.slave = os.openpty()
        attributes = termios.tcgetattr(self.slave)
        attributes[1] &= ~termios.OPOST  # lines as written, without carriage returns
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        self.said = []
        self.lock = threading.Lock()
        self.running = True
        self.output = os.path.join(desk.artefacts, "orca.log")
        with open(self.output, "wb") as out:
            self.process = desk.processes.start(
                ["orca", "--debug-file=" + os.ttyname(self.slave)], stdout=out,
                stderr=subprocess.STDOUT, env=dict(desk.environment, HOME=home))
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        pending = b""
        with open(self.log, "wb") as kept:
            while self.running:
                ready, _, _ = select.select([self.master], [], [], 0.1)
                if not ready:
                    continue
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    break
                kept.write(chunk)
                pending += chunk
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    found = SPEECH.match(line.decode(errors="replace"))
                    if found:
                        with self.lock:
                            self.said.append(found.group(1))

    def close(self):
        self.running = False
        self.reader.join(5)
        os.close(self.master)
        os.close(self.slave)

    def heard(self):
        with self.lock:
            return list(self.said)

    def quiet(self, seconds, timeout=30):
        """Waits until Orca has said nothing for SECONDS."""
        try:
            settled(lambda: len(self.heard()), seconds, timeout, "what Orca has said")
        except DeskError:
            raise AssertionError(f"Orca did not fall silent for {seconds} s within {timeout} s: "
                                 f"{self.heard()[-10:]}") from None


def other_orcas():
    """The user's processes named orca, as "pid command line": what Orca itself counts (with
    pgrep) when it refuses to start, one that has ended but is not reaped yet among them."""
    found = []
    for process in psutil.process_iter(["name", "uids", "cmdline"]):
        info = process.info
        if info["name"] == "orca" and info["uids"] and info["uids"].effective == os.getuid():
            found.append(f"{process.pid} {' '.join(info['cmdline'] or []).strip()}")
    return found


def orca_lock():
    """The lock that keeps this test's Orca alone among the user's, held once the other tests'
    Orcas have ended; one started without the lock (by hand, say) is waited for too."""
    lock = open(LOCK, "a")
    deadline = time.monotonic() + LOCK_S
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except BlockingIOError:
            if time.monotonic() > deadline:
                lock.close()
                fail(f"another test's Orca held {LOCK} for more than {LOCK_S} s")
            time.sleep(0.2)
    while other_orcas():
        if time.monotonic() > deadline:
            lock.close()
            fail(f"another Orca of this user ran for more than {LOCK_S} s: {other_orcas()}")
        time.sleep(0.2)
    return lock
