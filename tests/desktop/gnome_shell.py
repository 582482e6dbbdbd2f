"""GNOME Shell, headless, as GNOME's session runs it, for what runs the program under GNOME's
Wayland compositor: the window states' test (test_wayland_states.py) and the benchmark
(bench/desktop_bench.py). The shell is asked over D-Bus (python3-gi's GIO) on the session bus of
the process that starts it, and what it is asked runs as JavaScript inside it (org.gnome.Shell.Eval
in its unsafe mode)."""

import json
import os
import shutil
import subprocess

from desk import SCREEN_H, SCREEN_W, cannot_run, fail, group_alive, settled, state, wait

# What each step has GNOME Shell do with a window w (a MetaWindow); 3 is both ways
# (Meta.MaximizeFlags.BOTH).
GNOME_CHANGES = {"maximise": "w.maximize(3);", "restore": "w.unmaximize(3);",
                 "fullscreen": "w.make_fullscreen();", "unfullscreen": "w.unmake_fullscreen();",
                 "minimise": "w.minimize();",
                 "unminimise": "w.unminimize(); w.activate(global.get_current_time());",
                 "close": "w.delete(global.get_current_time());"}

# Run inside the shell's mount namespace: SYSTEM_BUS_DIR CONFIG COMMAND... Where /run/systemd/seats
# exists the shell asks logind over the system bus, and ends without an answer: a tmpfs covers
# /run/systemd. Its quick settings want a system bus: one of its own, in a folder of the test's
# bound over /run/dbus, started from a configuration of a session bus's kind (dbus-daemon
# --system would switch to a user of its own, which a user namespace has not).
NAMESPACE_SCRIPT = """set -e
if [ -d /run/systemd ]; then mount -t tmpfs tmpfs /run/systemd; fi
mount --bind "$1" /run/dbus
dbus-daemon --config-file="$2" --nofork --nopidfile &
bus=$!
while [ ! -S /run/dbus/system_bus_socket ]; do
    kill -0 "$bus" 2>/dev/null || { echo "the shell's private system bus ended at start" >&2; exit 1; }
    sleep 0.05
done
shift 2
exec "$@"
"""
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def namespace_command():
    """What gives the shell a mount namespace of its own: unshare as root; otherwise in a user
    namespace of its own, where the user is root (unshare -r). None, with the reason, if neither
    may be made here."""
    command = ["unshare", "-m", "--propagation", "private"]
    if os.geteuid() != 0:
        command[1:1] = ["-r"]
    tried = subprocess.run(command + ["sh", "-c", "mount -t tmpfs tmpfs /mnt"],
                           capture_output=True, text=True)
    if tried.returncode != 0:
        return None, f"{' '.join(command)} cannot mount: {tried.stderr.strip()}"
    return command, None


class GnomeShell:
    """GNOME Shell, headless on a virtual monitor, from its defaults (a home and runtime folder of
    its own), in a process group and a mount namespace of its own (namespace_command), on the
    session bus of the test (or the benchmark) that starts it, where org.gnome.Shell.Eval runs
    the caller's JavaScript in the shell (its unsafe mode, which --help does not list, lets it).
    Its process (process.pid, which the namespace's script becomes) is the compositor itself."""

    def __init__(self, desk):
        if not shutil.which("gnome-shell"):
            fail("gnome-shell is missing (Debian package gnome-shell); scripts/deps installs it")
        namespace, why = namespace_command()
        if namespace is None:
            cannot_run(f"GNOME Shell needs a mount namespace of its own: {why}")
        if not os.path.isdir("/run/dbus"):
            cannot_run("GNOME Shell's system bus goes over /run/dbus, which this machine has not")
        self.log = os.path.join(desk.artefacts, "gnome-shell.log")
        home = desk.folder()
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        system_bus = os.path.join(home, "system-bus")
        os.mkdir(system_bus)
        config = os.path.join(home, "system-bus.conf")
        with open(config, "w") as f:
            f.write(SYSTEM_BUS_CONFIG)
        self.socket = os.path.join(runtime, "quoltera-test")
        env = {k: v for k, v in desk.environment.items() if k != "DISPLAY"}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1")
        with open(self.log, "wb") as out:
            self.process = desk.processes.start(
                [*namespace, "sh", "-c", NAMESPACE_SCRIPT, "sh", system_bus, config,
                 "gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                 f"{SCREEN_W}x{SCREEN_H}", "--wayland-display=quoltera-test", "--unsafe-mode"],
                env=env, stdout=out, stderr=subprocess.STDOUT, group=True)
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def up():
            if not group_alive(self.process.pid):
                fail(f"gnome-shell ended at start: {self.tail()}")
            return os.path.exists(self.socket) and self.eval("true", quiet=True)

        if not wait(up, 60, 0.2):
            fail(f"gnome-shell did not come up within 60 s: {self.tail()}")

    def tail(self, count=20):
        with open(self.log, errors="replace") as f:
            return "".join(f.readlines()[-count:])

    def eval(self, script, quiet=False):
        """What SCRIPT, run in the shell, gives (as JSON's value); None if it gave nothing (a
        failure, unless QUIET)."""
        try:
            ok, answer = self.bus.call_sync(
                "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                self.GLib.Variant("(s)", (script,)), None, self.Gio.DBusCallFlags.NO_AUTO_START,
                5000, None).unpack()
        except Exception as e:
            if quiet:
                return None
            fail(f"GNOME Shell did not answer Eval: {e}")
        if not ok:
            if quiet:
                return None
            fail(f"GNOME Shell could not run {script!r}: {answer}")
        return json.loads(answer) if answer else None

    def windows(self, pids, body):
        return f"""global.display.list_all_windows().filter(
    w => {json.dumps(list(pids))}.includes(w.get_pid())).map(w => {{ {body} }})"""

    def look(self, pids):
        """How each window of the processes PIDS stands, as the shell has it: {pid: its state and
        its frame's and client's (its buffer's) geometry}."""
        found = self.eval(self.windows(pids, """const f = w.get_frame_rect(), b = w.get_buffer_rect();
    return [w.get_pid(), w.minimized, w.is_fullscreen(), w.get_maximized(),
            f.width, f.height, f.x, f.y, b.width, b.height, b.x, b.y];"""))
        looks = {}
        for pid, minimised, fullscreen, maximised, *g in found or []:
            looks[pid] = (f"{state(minimised, fullscreen, maximised & 1, maximised & 2)} "
                          f"{g[0]}x{g[1]} at ({g[2]},{g[3]}), client {g[4]}x{g[5]} at "
                          f"({g[6]},{g[7]})")
        return looks

    def act(self, step, pids):
        """Has the shell take STEP with the windows of the processes PIDS, all at once."""
        self.eval(self.windows(pids, GNOME_CHANGES[step] + " return true;"))

    def show_desktop(self):
        """Leaves the overview, which the shell opens as it starts, for the desktop, and waits
        until it is gone: a person starts a program there, and the overview keeps the keyboard's
        focus to itself (a window shown meanwhile gets none)."""
        def shown():
            left = self.eval("""const main = imports.ui.main;
if (!main.layoutManager._startingUp && main.overview.visible && !main.overview.animationInProgress)
    main.overview.hide();
!main.layoutManager._startingUp && !main.overview.visible && !main.overview.animationInProgress""")
            return left or None
        settled(shown, 0.5, 20, "the shell's overview, leaving it,",
                lambda held, seconds: wait(held, seconds, 0.1))

    def keyboard(self):
        """A keyboard of the shell's own (a virtual input device, as its on-screen keyboard has),
        through which press() types into the focused window. Made before the window that it types
        into is shown: the shell gives a window the keyboard's focus as it shows it."""
        self.eval("""const Clutter = imports.gi.Clutter;
const backend = global.stage.get_context ? global.stage.get_context().get_backend()
                                         : Clutter.get_default_backend();
globalThis.quolteraKeyboard = backend.get_default_seat().create_virtual_device(
    Clutter.InputDeviceType.KEYBOARD_DEVICE);
true""")

    def press(self, *keys):
        """Presses and releases each of KEYS (Clutter's names: "End", "BackSpace") in turn."""
        self.eval(f"""const Clutter = imports.gi.Clutter, GLib = imports.gi.GLib;
for (const key of {json.dumps(list(keys))}) {{
    for (const state of [Clutter.KeyState.PRESSED, Clutter.KeyState.RELEASED])
        globalThis.quolteraKeyboard.notify_keyval(GLib.get_monotonic_time(), Clutter['KEY_' + key],
                                                  state);
}}
true""")
