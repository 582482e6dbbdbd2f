"""Under KDE's Wayland compositor (kwin_wayland, drawing into memory) and under GNOME's (GNOME
Shell, headless, as GNOME's session runs it) the window opens, and is maximised, restored, made
full screen, minimised and brought back through the compositor's own scripting, as its title-bar
buttons and keys ask for it, beside a window made of Qt's stock widgets that is driven the same
way in the same run. After every step, once both windows have settled, the program's window has
the stock window's state and, maximised or full screen, its size and place; minimised or back in
the normal state it has its start size and place, and back, its controls stand where they stood
at start. Last, closed by the compositor, it ends with 0. Under Wayland the compositor places
windows; KWin draws their title bars, GNOME leaves that to the window (Qt draws its own there, so
the frame is the window's outer size). The controls' places are read as a screen reader reads
them, and the compositor is asked over D-Bus, on the test's own session bus."""

import glob
import json
import os
import re
import shutil
import subprocess

import pytest

import atspi_reader
from desk import (OUTER_H, OUTER_W, ROUND_TRIPS, SCREEN_H, SCREEN_W, TITLE, alive, fail, note,
                  now_ms, settled, state, wait)
from gnome_shell import GnomeShell

SETTLED_S = 1  # a window has settled once its state and geometry held this long
# What each step has KWin do with a window c.
KWIN_CHANGES = {"maximise": "c.setMaximize(true, true);",
                "restore": "c.setMaximize(false, false);",
                "fullscreen": "c.fullScreen = true;", "unfullscreen": "c.fullScreen = false;",
                "minimise": "c.minimized = true;",
                "unminimise": "c.minimized = false; workspace.activeClient = c;",
                "close": "c.closeWindow();"}
EXPECTED = {"maximise": "maximised", "fullscreen": "fullscreen", "minimise": "minimised"}


class KWin:
    """kwin_wayland on a virtual output, from its defaults (a home, configuration and runtime
    folder of its own), in a process group of its own, on the test's session bus, where its
    scripting is; what its scripts print goes to its log."""

    def __init__(self, desk):
        if not shutil.which("kwin_wayland"):
            fail("kwin_wayland is missing (Debian package kwin-wayland); scripts/deps installs it")
        self.desk = desk
        self.log = os.path.join(desk.artefacts, "kwin.log")
        self.scripts = os.path.join(desk.artefacts, "scripts")
        shutil.rmtree(self.scripts, ignore_errors=True)
        os.mkdir(self.scripts)
        self._offset = 0
        self._partial = b""
        self.lines = []
        # Debian's kwin_wayland carries a file capability, which a process without it cannot
        # execute; a plain copy leaves the capability behind. KWin takes its own platform plugin
        # only in a program of that name.
        copy = os.path.join(desk.folder(), "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), copy)
        # Short enough for a socket's path, which the artefacts' folder may not be.
        home = desk.folder()
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        self.socket = os.path.join(runtime, "quoltera-test")
        env = {k: v for k, v in desk.environment.items() if k != "DISPLAY"}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1",
                   QT_LOGGING_RULES="kwin_scripting=true")
        with open(self.log, "wb") as out:
            self.process = desk.processes.start(
                [copy, "--virtual", "--socket", "quoltera-test", "--width", str(SCREEN_W),
                 "--height", str(SCREEN_H)], env=env, stdout=out, stderr=subprocess.STDOUT,
                group=True)
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def up():
            if not alive(self.process):
                fail(f"kwin_wayland ended at start: {self.tail()}")
            return os.path.exists(self.socket) and self.call(
                "/Scripting", "org.freedesktop.DBus.Introspectable", "Introspect", quiet=True)

        if not wait(up, 30):
            fail(f"kwin_wayland did not come up within 30 s: {self.tail()}")
        # A window's maximised state is not among what a script can read of it; KWin tells of
        # each change.
        self.script("watch", """workspace.clientMaximizeSet.connect(function (c, h, v) {
    print("QUOLTERA-MAX " + c.pid + " " + h + " " + v);
});""", keep=True)
        self.maximised = {}  # pid: (horizontally, vertically), as KWin last told
        self.looks = 0

    def tail(self, count=20):
        with open(self.log, errors="replace") as f:
            return "".join(f.readlines()[-count:])

    def call(self, path, interface, method, arguments=None, quiet=False):
        """KWin's answer to METHOD of INTERFACE at PATH, unpacked; None if it gave none (a
        failure, unless QUIET)."""
        try:
            return self.bus.call_sync("org.kde.KWin", path, interface, method, arguments, None,
                                      self.Gio.DBusCallFlags.NO_AUTO_START, 5000, None).unpack()
        except Exception as e:
            if not quiet:
                fail(f"KWin did not answer {interface}.{method} at {path}: {e}")
            return None

    def script(self, name, body, keep=False):
        """Has KWin run the script BODY once, under NAME; KEEP leaves it loaded (its handlers go
        on running)."""
        path = os.path.join(self.scripts, name + ".js")
        with open(path, "w") as f:
            f.write(body + "\n")
        (number,) = self.call("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                              self.GLib.Variant("(ss)", (path, name)))
        if number < 0:
            fail(f"KWin did not load the script {name}")
        # KWin 5 names a script's object by its number alone; later versions under /Scripting.
        if self.call(f"/{number}", "org.kde.kwin.Script", "run", quiet=True) is None:
            self.call(f"/Scripting/Script{number}", "org.kde.kwin.Script", "run")
        if not keep:
            self.call("/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                      self.GLib.Variant("(s)", (name,)))

    def read(self):
        """The log's lines that came since the last read."""
        with open(self.log, "rb") as f:
            f.seek(self._offset)
            chunk = f.read()
        self._offset += len(chunk)
        *complete, self._partial = (self._partial + chunk).split(b"\n")
        new = [line.decode(errors="replace") for line in complete]
        self.lines += new
        return new

    line_of = re.compile(r"QUOLTERA-LOOK ([0-9]+) ([0-9]+) (true|false) (true|false) (.*)")

    def look(self, pids):
        """How each window of the processes PIDS stands, as KWin has it: {pid: its state
        (normal, maximised, fullscreen, minimised, or other: maximised one way only) and its
        frame's and client's geometry}, a window KWin does not show left out."""
        self.looks += 1
        number = self.looks
        self.script(f"look-{number}", f"""var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {{
    var c = clients[i], f = c.frameGeometry, b = c.bufferGeometry;
    if ({json.dumps(list(pids))}.indexOf(c.pid) >= 0)
        print('QUOLTERA-LOOK {number} ' + c.pid + ' ' + c.minimized + ' ' + c.fullScreen + ' ' +
              f.width + 'x' + f.height + ' at (' + f.x + ',' + f.y + '), client ' + b.width +
              'x' + b.height + ' at (' + b.x + ',' + b.y + ')');
}}
print('QUOLTERA-LOOK {number} END');""")
        seen = {}

        def printed():
            for line in self.read():
                told = re.search(r"QUOLTERA-MAX ([0-9]+) (true|false) (true|false)", line)
                if told:
                    self.maximised[int(told[1])] = (told[2] == "true", told[3] == "true")
                if f"QUOLTERA-LOOK {number} END" in line:
                    seen["end"] = True
                found = self.line_of.search(line)
                if found and int(found[1]) == number:
                    seen[int(found[2])] = found
            return "end" in seen

        if not wait(printed, 5, 0.05):
            fail(f"KWin's script printed nothing: {self.tail(5)}")
        looks = {}
        for pid in pids:
            found = seen.get(pid)
            if found is None:
                continue
            horizontally, vertically = self.maximised.get(pid, (False, False))
            looks[pid] = f"{state(found[3] == 'true', found[4] == 'true', horizontally, vertically)} {found[5]}"
        return looks

    def act(self, step, pids):
        """Has KWin take STEP with the windows of the processes PIDS, all at once."""
        self.looks += 1
        self.script(f"step-{self.looks}", f"""var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {{
    var c = clients[i];
    if ({json.dumps(list(pids))}.indexOf(c.pid) >= 0) {{ {KWIN_CHANGES[step]} }}
}}""")


# The compositors, and whether the window's frame is its own (drawn by Qt: its outer size) or the
# compositor's.
COMPOSITORS = {"kwin_wayland": (KWin, False), "gnome_shell": (GnomeShell, True)}


@pytest.mark.parametrize("compositor", COMPOSITORS)
def test_wayland_states_as_the_stock_window_layout_back_exactly(desk_without_screen, stock_window,
                                                                 compositor):
    desk = desk_without_screen
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        fail("Qt's Wayland platform plugin is missing (Debian package qt6-wayland); scripts/deps "
             "installs it")
    # The accessibility bus up before the compositor, as a desktop session starts them: the
    # shell asks for it as it starts.
    reader = atspi_reader.Reader(desk)
    kind, own_frame = COMPOSITORS[compositor]
    shell = kind(desk)

    wayland = {"WAYLAND_DISPLAY": shell.socket, "DISPLAY": None, "QT_QPA_PLATFORM": "wayland"}
    program = desk.start_program(environment=wayland, wait_window=False, xcb=False)
    with open(f"{desk.artefacts}/peer-stdout.log", "wb") as out, \
            open(f"{desk.artefacts}/peer-stderr.log", "wb") as err:
        env = {k: v for k, v in desk.environment.items() if k != "DISPLAY"}
        env.update(XDG_RUNTIME_DIR=desk.folder(), WAYLAND_DISPLAY=shell.socket,
                   QT_QPA_PLATFORM="wayland")
        stock = desk.processes.start([stock_window], env=env, stdout=out, stderr=err)
    pids = (program.pid, stock.pid)

    def look():
        """(program, stock window), each as the compositor has it; None for a window it does not
        show."""
        looks = shell.look(pids)
        return looks.get(program.pid), looks.get(stock.pid)

    def settle():
        """Waits until neither window has changed its state or geometry for SETTLED_S; returns
        how they then stand."""
        return settled(look, SETTLED_S, 30, "the windows",
                       lambda held, seconds: wait(held, seconds, 0.1))

    def controls():
        return reader.places(program.pid, TITLE)

    shown = wait(lambda: all(look()) or None, 10, 0.1)
    if not shown:
        app_look, stock_look = look()
        fail(f"{compositor} shows no window of the program and of the stock window within 10 s: "
             f"program [{app_look}], stock window [{stock_look}]; {program.stderr()[:2000]}")
    reader.wait_for(program)
    start_look, stock_look = settle()
    note(f"start: program {start_look}; stock window {stock_look}")
    assert start_look.startswith("normal ") and stock_look.startswith("normal "), \
        f"the windows do not open in the normal state: program [{start_look}], stock window " \
        f"[{stock_look}]"
    if own_frame:
        assert start_look.startswith(f"normal {OUTER_W}x{OUTER_H} "), \
            f"the window opens at [{start_look}], not at its outer size {OUTER_W}x{OUTER_H}"
    start_controls = reader.wait(controls, 5)
    assert start_controls, f"cannot read the controls' places: {reader.extents(program.pid)}"
    note(f"start: {start_controls}")

    failures = 0
    table = [f"{'step':<4} {'action':<12} {'expected':<11} {'program':<52} stock window"]
    for number, step in enumerate(ROUND_TRIPS, 1):
        name = f"{number}-{step}"
        want = EXPECTED.get(step, "normal")
        shell.act(step, pids)
        app_look, stock_look = settle()
        if not stock_look.startswith(want + " "):
            fail(f"step {name}: {compositor} left the stock window [{stock_look}], not {want}: "
                 "it does not take this step")
        problems = []
        if want in ("maximised", "fullscreen"):
            # The same state, size and place, whichever window the compositor put where first.
            if app_look != stock_look:
                problems.append(f"[{app_look}], the stock window's [{stock_look}]")
        elif want == "minimised":
            if app_look != "minimised " + start_look.split(" ", 1)[1]:
                problems.append(f"[{app_look}], at start [{start_look}]")
        else:
            if app_look != start_look:
                problems.append(f"[{app_look}], at start [{start_look}]")
            now = reader.wait(controls, 5)
            if not now:
                problems.append("cannot read the controls' places")
            elif now != start_controls:
                problems.append(f"controls moved: at start {start_controls}, now {now}")
        verdict = "FAILED" if problems else "ok"
        failures += bool(problems)
        for problem in problems:
            note(f"FAIL: step {name}: {problem}")
        table.append(f"{number:<4} {step:<12} {want:<11} {'[' + app_look + ']':<52} "
                     f"[{stock_look}] {verdict}")
        note(f"step {name}: {verdict}; program [{app_look}]; stock window [{stock_look}]")
    with open(f"{desk.artefacts}/steps.txt", "w") as kept:
        kept.write("\n".join(table) + "\n")
    note("\n".join(table))
    assert failures == 0, \
        f"{failures} of {len(ROUND_TRIPS)} steps under {compositor} went otherwise than for the " \
        "stock window"

    # Closed by the compositor, as its title bar's close button (or the window's own, under
    # GNOME) asks, it ends with 0.
    closed = now_ms()
    shell.act("close", (program.pid,))
    rc = program.wait_exit(closed, 5000)
    assert rc == 0, f"closed by {compositor}, the program ended with {rc}; {program.stderr()[:2000]}"
