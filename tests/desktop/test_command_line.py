"""The program started from a terminal, run by run: with --help, -h and --version it answers on
standard output and ends with 0, display or not, opening no window; an answer that cannot be
written (to /dev/full) ends it with 1 and one line that says why. With any other argument the
window opens and one line on standard error names the argument, its bytes that are not UTF-8
escaped; "-session ID" opens it without a word, and so does "--", after which even "--help" is an
argument. With no display it can open (none named, one that is not there, one that refuses it) it
ends with 1 at once, with one line on standard error that says what to set; with QT_QPA_PLATFORM
naming no platform that can start (one that does not exist, Wayland where only X runs, a list of
such) the last line names the variable, its value and the platforms there are. Warnings of a
platform that starts still reach standard error."""

import os
import re
import select
import shutil
import subprocess

import pytest

from desk import fail, note, now_ms, start_xvfb

# An answer or a failure to start comes within a fraction of a second; a program that waits for
# something (a display that does not answer, a bus) takes many. On a busy machine the answer
# itself has taken 1009 ms once in the default build, and under AddressSanitizer (its start and
# its leak check at the end) 1376 ms, so the bound is 3 s in every build: still far below a wait.
LIMIT_MS = 3000

USAGE = re.compile(r"^Usage: quoltera ")
VERSION = re.compile(r"^quoltera [0-9]+(\.[0-9]+)+$")
IGNORING = ('quoltera: ignoring the argument "--bogus" (the only options are --help and '
            "--version)")
NO_DISPLAY = re.compile(r"^quoltera: no display could be opened: .*DISPLAY.*WAYLAND_DISPLAY.*set ")
# The platforms that every Debian install of Qt's platform plugins has.
PLATFORM = ('^quoltera: QT_QPA_PLATFORM is "{}", and no platform it names could start; the '
            "platforms available are .*wayland.*xcb")
FULL = "quoltera: could not write to standard output: No space left on device"
REFUSAL = "Authorization required, but no authorization protocol specified"

NO_DISPLAY_AT_ALL = {"DISPLAY": None, "WAYLAND_DISPLAY": None}


# The runs that end by themselves: name, environment (None unsets; "{screen}" is the test's
# screen, "{absent}" a display number no server holds, "{refusing}" a screen that refuses the
# program), arguments, exit code, stdout ("" nothing, "usage", "version", "full": written to
# /dev/full, which takes nothing), stderr ("" nothing, "no display": the one line, "ignoring+no
# display", "refused": the one line after the X server's own reason, "platform VALUE": the line
# naming QT_QPA_PLATFORM and VALUE, last; "full": the one line of the failed write).
ON_SCREEN = {"DISPLAY": "{screen}"}
ENDED_RUNS = [
    ("help, no display", NO_DISPLAY_AT_ALL, ["--help"], 0, "usage", ""),
    ("-h, no display", NO_DISPLAY_AT_ALL, ["-h"], 0, "usage", ""),
    ("version, no display", NO_DISPLAY_AT_ALL, ["--version"], 0, "version", ""),
    ("help, with the screen", ON_SCREEN, ["--help"], 0, "usage", ""),
    ("version, with the screen", ON_SCREEN, ["--version"], 0, "version", ""),
    ("help, output full", NO_DISPLAY_AT_ALL, ["--help"], 1, "full", "full"),
    ("version, output full", ON_SCREEN, ["--version"], 1, "full", "full"),
    ("no display", NO_DISPLAY_AT_ALL, [], 1, "", "no display"),
    ("no display, an argument", NO_DISPLAY_AT_ALL, ["--bogus"], 1, "", "ignoring+no display"),
    ("display not there", {"DISPLAY": ":{absent}"}, [], 1, "", "no display"),
    ("display refuses", {"DISPLAY": "{refusing}", "XAUTHORITY": "/nonexistent"}, [], 1, "",
     "refused"),
    ("no such platform", {**ON_SCREEN, "QT_QPA_PLATFORM": "bogus"}, [], 1, "", "platform bogus"),
    ("Wayland where X runs", {**ON_SCREEN, "WAYLAND_DISPLAY": None, "QT_QPA_PLATFORM": "wayland"},
     [], 1, "", "platform wayland"),
    ("Wayland, no runtime folder", {**ON_SCREEN, "XDG_RUNTIME_DIR": None,
                                    "QT_QPA_PLATFORM": "wayland"}, [], 1, "", "platform wayland"),
    ("a list, none starts", {**ON_SCREEN, "WAYLAND_DISPLAY": "absent-{absent}",
                             "QT_QPA_PLATFORM": "wayland;bogus"}, [], 1, "",
     "platform wayland;bogus"),
    # The value as the terminal must show it: a quote and a backslash escaped, a control
    # character (an escape sequence's start) by its number, so that it cannot act.
    ("a platform of quotes and escapes", {**ON_SCREEN, "QT_QPA_PLATFORM": 'bo"g\\us\x1b[31m'},
     [], 1, "", 'platform bo\\"g\\\\us\\x1b[31m'),
]


# The runs whose window opens: found by its title and framed, then closed by the window manager.
# name, what starts the program, arguments, stderr (a regular expression; None: nothing).
WINDOW_RUNS = [
    ("an unknown argument", [], [b"--bogus"],
     r'^quoltera: ignoring the argument "--bogus" \(the only options are --help and --version\)$'),
    ("session restore", [], [b"-session", b"10d3f2a9b7"], None),
    ("end of the options", [], [b"--"], None),
    ("help after the end", [], [b"--", b"--help"],
     r'^quoltera: ignoring the argument "--help" \(after "--" no word is an option\)$'),
    ("bytes that are not UTF-8", [], [b"t\xffx\xc2\x9b[0m\xc3\xa4"],
     r'^quoltera: ignoring the argument "t\\xffx\\xc2\\x9b\[0mä" \(the only'),
    # The last of the C1 controls (U+009F), and "/" in an overlong three-byte form, which a
    # lenient decoder takes for a slash: both escaped, byte by byte.
    ("the last control, an overlong form", [], [b"a\xc2\x9fb\xe0\x80\xafc"],
     r'^quoltera: ignoring the argument "a\\xc2\\x9fb\\xe0\\x80\\xafc" \(the only'),
    ("a warning at start", ["env", "-u", "XDG_RUNTIME_DIR"], [],
     r"^QStandardPaths: XDG_RUNTIME_DIR not set"),
]


def file_name(name):
    return re.sub("[^a-z]", "_", name)


def case_ids(table):
    return [re.sub("[^a-z0-9]+", "-", case[0].lower()).strip("-") for case in table]


@pytest.fixture
def refusing_screen(desk):
    """A second X server, which refuses every client without its key (and the program has
    none)."""
    if not shutil.which("xauth"):
        fail("xauth is missing (Debian package xauth); scripts/deps installs it")
    auth = os.path.join(desk.artefacts, "refusing.auth")
    key = os.urandom(16).hex()
    # The server takes every key in its file, whatever display the entry names; a client looks
    # the key up under the display's number, which the server chooses as it starts.
    subprocess.run(["xauth", "-q", "-f", auth, "add", ":0", ".", key], check=True)
    server, name = start_xvfb(desk.processes, os.path.join(desk.artefacts, "refusing-xvfb.log"),
                              "-auth", auth)
    subprocess.run(["xauth", "-q", "-f", auth, "add", name, ".", key], check=True)

    def answers(authority):
        return subprocess.run(["xdpyinfo", "-display", name], env={**os.environ,
                              "XAUTHORITY": authority}, capture_output=True).returncode == 0

    assert answers(auth), f"the second X server on {name} does not let a client with its key in"
    # The refusal itself, seen by a client of X's own: without the key, no way in.
    assert not answers("/nonexistent"), f"the X server on {name} lets a client without its key in"
    return name


def run_to_end(desk, environment, arguments, stdout=None):
    """Runs the program with ENVIRONMENT and ARGUMENTS, its window (if any) on the test's screen,
    and waits for its end (killed after 5 s); returns the program and the number of windows the
    window manager managed meanwhile, as its client list changed."""
    x = desk.x
    clients = x.atom("_NET_CLIENT_LIST")
    before = set(x.property(x.root.id, "_NET_CLIENT_LIST") or [])
    seen = set(before)
    start = now_ms()
    program = desk.start_program(arguments=arguments, environment=environment, stdout=stdout,
                                 wait_window=False, xcb=False)
    ended = os.pidfd_open(program.pid)
    try:
        # A window that opened would still be in the list or have changed it 0.3 s after the end.
        until = start + 5000
        while now_ms() < until:
            x.display.flush()
            ready, _, _ = select.select([ended, x.display.fileno()], [], [],
                                        max(0, until - now_ms()) / 1000)
            while x.display.pending_events():
                e = x.display.next_event()
                if getattr(e, "atom", None) == clients:
                    seen |= set(x.property(x.root.id, "_NET_CLIENT_LIST") or [])
            if ended in ready and program.rc is None:
                program.wait_exit(start, 5000)
                until = now_ms() + 300
    finally:
        os.close(ended)
    if program.rc is None:
        program.wait_exit(start, 5000)
    return program, len(seen - before)


def absent_display():
    """A display number that no server holds, nor takes while the test runs: an X server that
    chooses its own number (as every test's does) takes the lowest one free, far below this."""
    absent = 65000
    while os.path.exists(f"/tmp/.X11-unix/X{absent}") or os.path.exists(f"/tmp/.X{absent}-lock"):
        absent += 1
    return absent


@pytest.mark.parametrize("name,environment,arguments,code,out,err", ENDED_RUNS,
                         ids=case_ids(ENDED_RUNS))
def test_command_line_and_no_display_answer_or_one_line_right_exit(
        desk, request, name, environment, arguments, code, out, err):
    places = {"screen": desk.display, "absent": absent_display()}
    if "{refusing}" in environment.values():
        places["refusing"] = request.getfixturevalue("refusing_screen")
    environment = {k: v if v is None else v.format(**places) for k, v in environment.items()}
    program, windows = run_to_end(desk, environment, arguments,
                                  "/dev/full" if out == "full" else None)
    stdout, stderr = program.stdout(), program.stderr()
    shutil.copy(program.out, f"{desk.artefacts}/stdout-{file_name(name)}.log")
    shutil.copy(program.err, f"{desk.artefacts}/stderr-{file_name(name)}.log")
    lines = stderr.splitlines()
    seen = (f"exit code {program.rc} after {program.exit_ms} ms, windows: {windows}; stdout: "
            f"{stdout.partition(chr(10))[0][:300]}; stderr: {stderr[:600]}")
    note(f"{name}: {seen}")
    assert program.rc == code, f"{name}: expected exit code {code}; {seen}"
    assert program.exit_ms < LIMIT_MS, f"{name}: took more than {LIMIT_MS} ms; {seen}"
    assert windows == 0, f"{name}: a window opened; {seen}"
    if out == "":
        assert stdout == "", f"{name}: wrote to stdout; {seen}"
    elif out == "usage":
        assert USAGE.search(stdout), f"{name}: stdout is no usage; {seen}"
        # -h and --help say the same, display or not.
        help_text = run_to_end(desk, NO_DISPLAY_AT_ALL, ["--help"])[0].stdout()
        assert stdout == help_text, f"{name}: not the usage that --help gives with no display"
    elif out == "version":
        assert len(stdout.splitlines()) == 1 and VERSION.search(stdout), \
            f'{name}: stdout is no "quoltera VERSION" line; {seen}'

    if err == "":
        assert stderr == "", f"{name}: wrote to stderr; {seen}"
    elif err == "full":
        assert stderr.rstrip("\n") == FULL and len(lines) == 1, \
            f'{name}: expected the one line "{FULL}"; {seen}'
    elif err.startswith("platform "):
        # Other libraries may say their piece first (libwayland does); the program's line is
        # last.
        value = err.removeprefix("platform ")
        assert lines and re.search(PLATFORM.format(re.escape(value)), lines[-1]), \
            f'{name}: the last line does not name QT_QPA_PLATFORM, "{value}" and the ' \
            f"platforms there are; {seen}"
        assert not re.search("reinstall|no display could be opened", stderr, re.I), \
            f"{name}: a line that blames something else; {seen}"
    else:
        if err == "no display":
            assert len(lines) == 1, f"{name}: expected one line on stderr; {seen}"
        elif err == "ignoring+no display":
            assert len(lines) == 2 and lines[0] == IGNORING, \
                f"{name}: expected the line that names the argument, then the one line; {seen}"
        elif err == "refused":
            assert len([line for line in lines if line not in ("", REFUSAL)]) == 1, \
                f"{name}: expected the server's reason and the one line; {seen}"
        assert lines and NO_DISPLAY.search(lines[-1]), \
            f"{name}: the last line does not say what to set; {seen}"
        assert not re.search("reinstall|plugin", stderr, re.I), \
            f"{name}: Qt's advice got through; {seen}"


@pytest.mark.parametrize("name,launch,arguments,err", WINDOW_RUNS, ids=case_ids(WINDOW_RUNS))
def test_command_line_window_opens_argument_named_once_or_not_at_all(
        desk, name, launch, arguments, err):
    program = desk.start_program(arguments=arguments, launch=launch)
    program.wait_settled()
    program.shot(f"window-{file_name(name)}")
    shutil.copy(program.err, f"{desk.artefacts}/stderr-{file_name(name)}.log")
    desk.x.close_window(program.win)
    program.wait_exit(now_ms(), 5000)
    stdout, stderr = program.stdout(), program.stderr()
    seen = f"exit code {program.rc}; stdout: {stdout[:300]}; stderr: {stderr[:600]}"
    note(f"{name}: the window opened; {seen}")
    assert program.rc == 0, f"{name}: expected exit code 0 after the close; {seen}"
    assert stdout == "", f"{name}: wrote to stdout; {seen}"
    if err is None:
        assert stderr == "", f"{name}: wrote to stderr; {seen}"
    else:
        assert len(stderr.splitlines()) == 1 and re.search(err, stderr, re.M), \
            f"{name}: expected one line on stderr matching {err}; {seen}"
