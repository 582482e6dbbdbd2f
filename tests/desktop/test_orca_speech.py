"""What a blind person hears from Orca, Debian's screen reader, with the keyboard focus in the
delay field: every step of the delay, by every way there is to step it, and the pause and the
resume of the dance, each once.

The real program runs on a private X screen with openbox and an accessibility bus of its own;
Orca is started before it, as a person's screen reader is, with a debug log whose SPEECH OUTPUT
lines are what it says. Run inside dbus-run-session, with the program's path in QUOLTERA_PROGRAM
and a folder for the logs in QUOLTERA_ARTEFACTS.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import termios
import threading
import time

import pytest

PROGRAM = os.environ.get("QUOLTERA_PROGRAM", "")
ARTEFACTS = os.environ.get("QUOLTERA_ARTEFACTS", tempfile.gettempdir())
TITLE = "Vantrel dancing Quoltera..."
# The delay field in the window's client area, as the layout places it.
FIELD_LEFT, FIELD_TOP, FIELD_WIDTH, FIELD_HEIGHT = 16, 224, 73, 22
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


class Processes:
    """What a test started, ended in the reverse order, each by its own id."""

    def __init__(self):
        self.started = []

    def start(self, command, log, **options):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, **options)
        self.started.append(process)
        return process

    def end(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(3)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


@pytest.fixture(scope="module")
def desktop():
    """An X screen with openbox and an accessibility bus; yields the environment to run in."""
    for tool, package in [("Xvfb", "xvfb"), ("openbox", "openbox"), ("xdotool", "xdotool"),
                          ("xwininfo", "x11-utils"), ("orca", "orca")]:
        assert shutil.which(tool), f"{tool} is missing (Debian package {package})"
    assert os.environ.get("DBUS_SESSION_BUS_ADDRESS"), "run me inside dbus-run-session"
    assert os.access(PROGRAM, os.X_OK), f"the program {PROGRAM!r} is not built"
    os.makedirs(ARTEFACTS, exist_ok=True)
    processes = Processes()
    runtime = tempfile.mkdtemp(prefix="quoltera-a11y-")
    try:
        read_end, write_end = os.pipe()
        processes.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen",
                         "0", "1024x768x24"], open(os.path.join(ARTEFACTS, "xvfb.log"), "w"),
                        pass_fds=[write_end])
        os.close(write_end)
        with os.fdopen(read_end) as chosen:
            number = chosen.readline().strip()
        assert number.isdigit(), "Xvfb chose no display"
        environment = dict(os.environ, DISPLAY=":" + number)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
            environment.pop(name, None)
        processes.start(["openbox", "--sm-disable"],
                        open(os.path.join(ARTEFACTS, "openbox.log"), "w"), env=environment)
        wait_until(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=environment,
            capture_output=True, text=True).stdout, 10, "openbox did not come up")
        processes.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                        open(os.path.join(ARTEFACTS, "atspi.log"), "w"),
                        env=dict(environment, XDG_RUNTIME_DIR=runtime))
        wait_until(lambda: "boolean true" in subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.a11y.Bus"], capture_output=True, text=True).stdout, 10,
            "the accessibility bus did not come up")
        yield environment
    finally:
        processes.end()
        shutil.rmtree(runtime, ignore_errors=True)


class Orca:
    """Orca with a home of its own; heard() is what it has said so far.

    Orca writes its debug log through a buffer that it flushes only now and then, so a word it
    has said may reach a plain file long after. Written to a terminal, the log is flushed at
    every line: the log goes to a pseudo-terminal of the test's, read as it comes and kept in
    the artefacts too.
    """

    def __init__(self, processes, environment, home):
        self.log = os.path.join(ARTEFACTS, "orca-debug.txt")
        self.master, self.slave = os.openpty()
        attributes = termios.tcgetattr(self.slave)
        attributes[1] &= ~termios.OPOST  # lines as written, without carriage returns
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        self.said = []
        self.lock = threading.Lock()
        self.running = True
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.process = processes.start(["orca", "--debug-file=" + os.ttyname(self.slave)],
                                       open(os.path.join(ARTEFACTS, "orca.log"), "w"),
                                       env=dict(environment, HOME=home))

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
    def __init__(self, environment, process):
        self.environment = environment
        self.process = process
        self.pointer = None
        self.id = wait_until(self.find, 10, f"no window titled {TITLE!r}")
        # Orca follows the active window; a window that openbox maps without the focus (which a
        # busy machine can make it do) is activated as a person would click on it.
        wait_until(self.focused, 10, "the window did not get the keyboard focus")

    def focused(self):
        now = subprocess.run(["xdotool", "getwindowfocus"], env=self.environment,
                             capture_output=True, text=True).stdout.strip()
        if now == self.id:
            return True
        subprocess.run(["xdotool", "windowactivate", self.id], env=self.environment,
                       capture_output=True)
        return False

    def run(self, *command):
        return subprocess.run(command, env=self.environment, check=True, capture_output=True,
                              text=True).stdout

    def find(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "^" + re.escape(TITLE) + "$"], env=self.environment,
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def client_origin(self):
        info = self.run("xwininfo", "-id", self.id)
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        return x, y

    def key(self, name):
        self.run("xdotool", "key", "--clearmodifiers", name)

    def point_at_field(self, part):
        """Moves the pointer onto the field: its up or down arrow, or its text."""
        x, y = self.client_origin()
        right = x + FIELD_LEFT + FIELD_WIDTH - 7
        spots = {"up": (right, y + FIELD_TOP + FIELD_HEIGHT // 4),
                 "down": (right, y + FIELD_TOP + FIELD_HEIGHT * 3 // 4),
                 "text": (x + FIELD_LEFT + 10, y + FIELD_TOP + FIELD_HEIGHT // 2)}
        # xdotool's --sync waits for the pointer to move, so a move to where it is already
        # would wait in vain.
        if spots[part] != self.pointer:
            self.run("xdotool", "mousemove", "--sync", *map(str, spots[part]))
            self.pointer = spots[part]

    def click(self, button):
        self.run("xdotool", "click", str(button))


@pytest.fixture(scope="module")
def session(desktop):
    """Orca, then the program, its focus in the field; yields (orca, window)."""
    processes = Processes()
    home = tempfile.mkdtemp(prefix="quoltera-orca-")
    runtime = tempfile.mkdtemp(prefix="quoltera-run-")
    orca = None
    try:
        orca = Orca(processes, desktop, home)
        try:
            wait_until(lambda: "Screen reader on." in orca.heard(), 20, "Orca said nothing")
        except AssertionError:
            # Orca refuses to start while another Orca of the same user runs, anywhere.
            with open(os.path.join(ARTEFACTS, "orca.log"), errors="replace") as log:
                raise AssertionError(f"Orca did not start ({orca.process.poll()=}): "
                                     f"{log.read()[-2000:]}") from None
        program = processes.start(
            [PROGRAM], open(os.path.join(ARTEFACTS, "program.log"), "w"),
            env=dict(desktop, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                     QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        window = Window(desktop, program)
        wait_until(lambda: any("spin button" in said for said in orca.heard()), 15,
                   "Orca did not announce the delay field")
        # What the window's appearance set off has been said.
        time.sleep(PACE)
        yield orca, window
        assert program.poll() is None, "the program ended during the test"
    finally:
        processes.end()
        if orca:
            orca.close()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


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
