"""What a blind person hears from Orca, Debian's screen reader, with the keyboard focus in the
delay field: every step of the delay, by every way there is to step it, and the pause and the
resume of the dance, each once.

The real program runs on a private X screen with openbox and an accessibility bus of its own
(desk.py, atspi_reader.py); Orca is started before it, as a person's screen reader is, with a
debug log whose SPEECH OUTPUT lines are what it says. The build runs it inside dbus-run-session.
"""

import os
import re
import select
import shutil
import subprocess
import termios
import threading
import time

import pytest

import atspi_reader
import desk as desktop
from desk import FIELD_H, FIELD_LEFT, FIELD_TOP, FIELD_W, fail

# A person who waits for each word before the next key; Orca needs a moment for each.
PACE = 1.5
# "20:01:16.745182 - SPEECH OUTPUT: 'notification Dance paused.'{'established': False}"
SPEECH = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(.*)' ?(?:\{[^{}]*\})?\s*$")


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} within {timeout} s")
        time.sleep(0.05)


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

    def says_next(self, before, timeout=5):
        """The words Orca says after the first `before` things it said, once it has said any."""
        return wait_until(lambda: self.heard()[before:], timeout, "Orca said nothing")


class Window:
    """The program's window as the test's keys and pointer reach it."""

    def __init__(self, desk, program):
        self.desk = desk
        self.program = program
        self.pointer = None
        # Orca follows the active window; a window that openbox maps without the focus (which a
        # busy machine can make it do) is activated as a person would click on it.
        wait_until(self.focused, 10, "the window did not get the keyboard focus")

    def focused(self):
        if self.desk.x.focused_window() == self.program.win:
            return True
        self.desk.xdotool("windowactivate", str(self.program.win))
        return False

    def key(self, name):
        self.program.key(name)

    def point_at_field(self, part):
        """Moves the pointer onto the field: its up or down arrow, or its text."""
        g = self.program.geometry()
        right = g.cx + FIELD_LEFT + FIELD_W - 7
        spots = {"up": (right, g.cy + FIELD_TOP + FIELD_H // 4),
                 "down": (right, g.cy + FIELD_TOP + FIELD_H * 3 // 4),
                 "text": (g.cx + FIELD_LEFT + 10, g.cy + FIELD_TOP + FIELD_H // 2)}
        # xdotool's --sync waits for the pointer to move, so a move to where it is already
        # would wait in vain.
        if spots[part] != self.pointer:
            self.desk.xdotool("mousemove", "--sync", *map(str, spots[part]))
            self.pointer = spots[part]

    def click(self, button):
        self.desk.xdotool("click", str(button))


@pytest.fixture(scope="module")
def session(request):
    """A private X screen with openbox and an accessibility bus, Orca, then the program, its
    focus in the field; yields (orca, window). One for the whole module: Orca and the program
    keep running from one test to the next, as a person's would."""
    program_path = request.config.getoption("program")
    artefacts = request.config.getoption("artefacts")
    if not program_path or not artefacts:
        pytest.fail("the test needs --program and --artefacts (the build passes them)")
    if not shutil.which("orca"):
        fail("orca is missing (Debian package orca); scripts/deps installs it")
    desk = desktop.Desk(program_path, artefacts)
    orca = None
    try:
        desk.start_screen()
        atspi_reader.start_bus(desk)
        orca = Orca(desk, desk.folder())
        try:
            wait_until(lambda: "Screen reader on." in orca.heard(), 20, "Orca said nothing")
        except AssertionError:
            # Orca refuses to start while another Orca of the same user runs, anywhere.
            with open(orca.output, errors="replace") as log:
                raise AssertionError(f"Orca did not start ({orca.process.poll()=}): "
                                     f"{log.read()[-2000:]}") from None
        program = desk.start_program()
        window = Window(desk, program)
        wait_until(lambda: any("spin button" in said for said in orca.heard()), 15,
                   "Orca did not announce the delay field")
        # What the window's appearance set off has been said.
        time.sleep(PACE)
        yield orca, window
        assert program.process.poll() is None, "the program ended during the test"
    finally:
        desk.close()
        if orca:
            orca.close()


def step_by(window, way, direction):
    if way == "arrow key":
        window.key("Up" if direction > 0 else "Down")
    elif way == "page key":
        window.key("Prior" if direction > 0 else "Next")
    elif way == "arrow button":
        window.point_at_field("up" if direction > 0 else "down")
        window.click(1)
    elif way == "wheel":
        window.point_at_field("text")
        window.click(4 if direction > 0 else 5)


# Each way down, then up, three times: down and up in turn are where a step went unsaid.
STEPS = [("arrow key", 10), ("page key", 100), ("arrow button", 10), ("wheel", 10)]
# Orca echoes the names of some keys as they are pressed, before what they did.
KEY_ECHOES = {"page up", "page down", "left control"}


def unechoed(said):
    return [line for line in said if line.strip() not in KEY_ECHOES]


@pytest.mark.parametrize("way,size", STEPS, ids=[way for way, _ in STEPS])
def test_every_step_is_spoken_once_with_its_value(session, way, size):
    orca, window = session
    values = [200 - size, 200] * 3
    said = []
    for value in values:
        before = len(orca.heard())
        step_by(window, way, 1 if value == 200 else -1)
        time.sleep(PACE)
        said.append(unechoed(orca.heard()[before:]))
    expected = [[str(value)] for value in values]
    assert said == expected, f"{way}: Orca said {said}, one step at a time; expected {expected}"


def test_pause_and_resume_are_spoken_once_each(session):
    orca, window = session
    for key, words in [("Pause", "Dance paused"), ("ctrl+p", "Dance resumed")]:
        before = len(orca.heard())
        window.key(key)
        orca.says_next(before)
        time.sleep(PACE)
        said = unechoed(orca.heard()[before:])
        assert len(said) == 1 and words in said[0], f"after {key}, Orca said {said}"
    # The focus stayed in the field: a step there is spoken as before.
    before = len(orca.heard())
    window.key("Down")
    time.sleep(PACE)
    assert orca.heard()[before:] == ["190"], "a step after the pause and the resume"
    window.key("Up")
    time.sleep(PACE)
