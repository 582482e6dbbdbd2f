"""What a blind person hears from Orca, Debian's screen reader, with the keyboard focus in the
delay field: every step of the delay, by every way there is to step it, and the pause and the
resume of the dance, each once.

The real program runs on a private X screen with openbox and an accessibility bus of its own
(desk.py, atspi_reader.py); Orca is started before it, as a person's screen reader is, with a
debug log whose SPEECH OUTPUT lines are what it says. The build runs it inside dbus-run-session.
"""

import shutil

import pytest

import atspi_reader
import desk as desktop
from desk import FIELD_H, FIELD_LEFT, FIELD_TOP, FIELD_W, fail
from orca import Orca, orca_lock

# A person who waits for each word before the next key: the next step comes as soon as Orca has
# said the last one's, and no later than STEP_S seconds (a sanitizer's build on a busy machine
# takes a few) the step fails. Once the last word, nothing may come within QUIET_S seconds, long
# enough for a word said twice, or said late, to arrive.
STEP_S = 15
QUIET_S = 1.5


def wait_until(condition, timeout, what):
    value = desktop.wait(condition, timeout)
    if not value:
        raise AssertionError(f"{what} within {timeout} s")
    return value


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
    program_path = request.getfixturevalue("program")
    artefacts = request.getfixturevalue("artefacts")
    if not shutil.which("orca"):
        fail("orca is missing (Debian package orca); scripts/deps installs it")
    lock = orca_lock()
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
        orca.quiet(QUIET_S)
        yield orca, window
        assert program.process.poll() is None, "the program ended during the test"
    finally:
        desk.close()
        if orca:
            orca.close()
        lock.close()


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


class Saying:
    """Words Orca says with more around them ("notification Dance paused."), where a value is
    said alone."""

    def __init__(self, words):
        self.words = words

    def __eq__(self, said):
        return isinstance(said, str) and self.words in said

    def __repr__(self):
        return f"<...{self.words}...>"


def speak_in_turn(orca, steps):
    """Takes each step (what, act, expected word) once Orca has said the last one's word, then
    holds what Orca said from the first step to a quiet moment after the last, key echoes aside,
    to the expected words, each once and in order: a step said twice or late, a step unsaid, a
    wrong word or anything more fails."""
    start = len(orca.heard())
    expected = []
    for what, act, word in steps:
        act()
        expected.append(word)
        # Said after the words before it, not among them.
        since = lambda: unechoed(orca.heard()[start:])[len(expected) - 1:]
        if not desktop.wait(lambda: word in since(), STEP_S):
            raise AssertionError(f"{what}: Orca did not say {word!r} within {STEP_S} s; after "
                                 f"{expected[:-1]} it said {since()}")
    orca.quiet(QUIET_S)
    said = unechoed(orca.heard()[start:])
    assert said == expected, f"Orca said {said}; expected {expected}, each once and in order"


@pytest.mark.parametrize("way,size", STEPS, ids=[way for way, _ in STEPS])
def test_every_step_is_spoken_once_with_its_value(session, way, size):
    orca, window = session
    values = [200 - size, 200] * 3
    speak_in_turn(orca, [(f"{way}, step {number} to {value}",
                          lambda value=value: step_by(window, way, 1 if value == 200 else -1),
                          str(value))
                         for number, value in enumerate(values, 1)])


def test_pause_and_resume_are_spoken_once_each(session):
    orca, window = session
    # The focus stays in the field: a step there is spoken as before.
    speak_in_turn(orca, [("Pause", lambda: window.key("Pause"), Saying("Dance paused")),
                         ("ctrl+p", lambda: window.key("ctrl+p"), Saying("Dance resumed")),
                         ("Down after the pause and the resume", lambda: window.key("Down"), "190"),
                         ("Up after the pause and the resume", lambda: window.key("Up"), "200")])
