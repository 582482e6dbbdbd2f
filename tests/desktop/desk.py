"""What the desktop tests share: a private X screen with a window manager, the program on it, and
the measurements the tests take of its window, all asked of the X server over one connection held
by the test (python3-xlib) rather than by a tool started for each question. conftest.py makes
fixtures of these; the tests read as a person uses the program.

Every process started here is stopped again when its owner is closed, and dies with the test if
the test itself is killed (the parent's death signal, in a test of one thread)."""

import ctypes
import dataclasses
import glob
import hashlib
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy
import psutil
from PIL import Image
from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.ext import damage as xdamage
from Xlib.protocol import event as xevent

TITLE = "Vantrel dancing Quoltera..."
SCREEN_W, SCREEN_H = 1024, 768
# The window's outer size and the field's place in its client area, as the layout gives them.
OUTER_W, OUTER_H = 164, 299
FIELD_LEFT, FIELD_TOP, FIELD_W, FIELD_H = 16, 224, 73, 22
# The figure's label sits above y = 200 of the client area at the layout's size; the field below
# it is left out of every sample because its caret blinks.
FIGURE_BOTTOM = 200

# The window's states, as a person's title-bar buttons and keys ask for them, under every window
# manager and compositor: three round trips through maximised, one through full screen and one
# through minimised.
ROUND_TRIPS = ["maximise", "restore", "fullscreen", "unfullscreen", "minimise", "unminimise",
               "maximise", "restore", "maximise", "restore"]


def state(minimised, fullscreen, horizontally, vertically):
    """A window's state as the tests name it, from what a compositor tells of it."""
    if minimised:
        return "minimised"
    if fullscreen:
        return "fullscreen"
    if horizontally and vertically:
        return "maximised"
    return "other" if horizontally or vertically else "normal"


# GNOME's (mutter, in X11 mode) and KDE's (kwin_x11, with its Breeze decoration) among them.
WINDOW_MANAGERS = ("openbox", "metacity", "xfwm4", "icewm", "fluxbox", "mutter", "kwin_x11")
# The Debian package of each window manager's program.
WM_PACKAGES = {wm: wm for wm in WINDOW_MANAGERS} | {"kwin_x11": "kwin-x11"}
# The window managers that put up a panel of their own, which takes its strip off the work area
# some time after the window manager has announced itself (on a busy machine, seconds later).
WM_PANELS = {"icewm", "fluxbox"}

# Under AddressSanitizer the leak check runs as the program ends, which on a busy machine takes up
# to a second by itself, and the program's reports are symbolized as the test ends.
SANITIZER = os.environ.get("DESK_SANITIZER", "")


class DeskError(AssertionError):
    """A test's condition that did not hold, or a tool that could not do its part."""


def fail(message):
    raise DeskError(message)


def cannot_run(reason):
    """Skips a test that cannot run on this machine (what it needs the machine does not allow),
    which is not counted as a failure as another skip is (conftest.py). Outside a test (the
    benchmark, bench/desktop_bench.py, runs on these helpers too) it fails with the reason."""
    if "pytest" not in sys.modules:
        fail(CANNOT_RUN + reason)
    import pytest
    pytest.skip(CANNOT_RUN + reason)


CANNOT_RUN = "cannot run here: "


def note(message):
    print(message, flush=True)


def now_ms():
    """The wall clock in milliseconds, as the recorder (record) stamps its samples."""
    return time.time_ns() // 1_000_000


def wait(condition, seconds, period=0.05, wake=time.sleep):
    """CONDITION's first true answer, asked again after each WAKE(at most PERIOD seconds); once
    SECONDS have passed, its last answer, which is false. The tests' one wait: WAKE is a plain
    sleep for what nothing announces (a Wayland compositor's doings, say), or a wait that ends
    early at the X server's events (XScreen.wait) or the accessibility bus's (Reader.wait)."""
    deadline = time.monotonic() + seconds
    while True:
        answer = condition()
        left = deadline - time.monotonic()
        if answer or left <= 0:
            return answer
        wake(min(period, left))


def settled(read, seconds, timeout, what, waiter=wait, accept=lambda answer: answer is not None):
    """READ's answer once it has given the same one twice running and for SECONDS, each an answer
    that ACCEPT takes (by default any but None); fails, naming WHAT and its last answer, unless
    that comes within TIMEOUT seconds. WAITER is the wait that asks again (wait, XScreen.wait or
    Reader.wait: what can wake it)."""
    last = {"answer": None, "since": 0.0, "reads": 0}

    def held():
        now = read()
        if not accept(now):
            last.update(answer=now, reads=0)
            return None
        if last["reads"] == 0 or now != last["answer"]:
            last.update(answer=now, since=time.monotonic(), reads=1)
            return None
        last["reads"] += 1
        return [now] if time.monotonic() - last["since"] >= seconds else None

    found = waiter(held, timeout)
    if not found:
        fail(f"{what} did not settle within {timeout:g} s: {last['answer']}")
    return found[0]


def _linear(channel):
    c = channel / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    r, g, b = rgb
    return 0.2126 * _linear(r) + 0.7152 * _linear(g) + 0.0722 * _linear(b)


def contrast(a, b):
    """The contrast ratio of two colours (r, g, b) as the accessibility guidelines (WCAG 2) reckon
    it."""
    x, y = sorted((luminance(a), luminance(b)), reverse=True)
    return (x + 0.05) / (y + 0.05)


def hex_colour(rgb):
    return "%02X%02X%02X" % tuple(rgb)


def ink_box(image, fuzz=0.2):
    """The box (x, y, w, h) around every pixel of the image that stands out from its top left
    pixel (the window's colour) by more than FUZZ of the colour cube's edge; None if none does."""
    pixels = numpy.asarray(image.convert("RGB"), dtype=numpy.int32)
    distance = ((pixels - pixels[0, 0]) ** 2).sum(axis=2)
    rows, columns = numpy.nonzero(distance > (fuzz * 255) ** 2)
    if not len(rows):
        return None
    return (int(columns.min()), int(rows.min()), int(columns.max() - columns.min() + 1),
            int(rows.max() - rows.min() + 1))


_PR_SET_PDEATHSIG = 1
_prctl = ctypes.CDLL(None, use_errno=True).prctl
_prctl.argtypes = (ctypes.c_int, ctypes.c_ulong)


def _die_with_parent():
    _prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def alive(process):
    """True while the process runs (one that has ended but is not reaped yet counts as ended)."""
    if process.returncode is not None:
        return False
    try:
        return psutil.Process(process.pid).status() != psutil.STATUS_ZOMBIE
    except psutil.Error:
        return False


def group_alive(group):
    """True while a process of the process group runs (one not yet reaped counts as ended)."""
    for process in psutil.process_iter(["status"]):
        try:
            if process.info["status"] != psutil.STATUS_ZOMBIE and os.getpgid(process.pid) == group:
                return True
        except (OSError, psutil.Error):
            continue
    return False


class Processes:
    """The processes a test started, ended in the reverse order on close: asked to end, and
    killed if they have not within 3 s. One started as a GROUP leads a process group of its own,
    which is ended as a whole: what it started goes with it."""

    def __init__(self):
        self._running = []

    def start(self, command, kill_only=False, group=False, **options):
        options.setdefault("stdin", subprocess.DEVNULL)
        try:
            # Only from a test of one thread: code run between fork and exec may wait forever on
            # a lock that another thread held at the fork. The death signal also comes when the
            # thread that started the child ends, not the process.
            alone = threading.active_count() == 1
            process = subprocess.Popen(command, preexec_fn=_die_with_parent if alone else None,
                                       start_new_session=group, **options)
        except OSError as e:
            fail(f"cannot start {command[0]}: {e}")
        process.kill_only = kill_only
        process.group = group
        self._running.append(process)
        return process

    def stop(self, process):
        if process in self._running:
            self._running.remove(process)
        if process.group:
            self._stop_group(process)
        elif process.poll() is None:
            try:
                # fluxbox does not end on TERM.
                process.send_signal(signal.SIGKILL if process.kill_only else signal.SIGTERM)
                process.wait(3)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            except ProcessLookupError:
                pass

    def _stop_group(self, process):
        # Its leader may have ended already and left the rest of the group running.
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + 3
        while group_alive(process.pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        if group_alive(process.pid):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process.wait()

    def forget(self, process):
        if process in self._running:
            self._running.remove(process)

    def close(self):
        while self._running:
            self.stop(self._running[-1])


def private_folder():
    folder = tempfile.mkdtemp(prefix="desk-")
    os.chmod(folder, 0o700)
    return folder


def line_from(read_end, seconds):
    """The first line a child writes to the pipe READ_END within SECONDS: as much of it as came by
    then, or as came before the child closed its end."""
    line = b""
    deadline = time.monotonic() + seconds
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(read_end, 256) if ready else b""
        if not chunk:
            break
        line += chunk
    return line


def start_xvfb(processes, log, *arguments):
    """Starts an Xvfb on a display number it chooses itself, one that no other server holds, and
    returns the process and ":N" once it listens. The server takes the number as it opens its
    socket, so two tests that start at the same moment never meet on one number."""
    read_end, write_end = os.pipe()
    try:
        # -noreset: otherwise the server resets each time its last client leaves, e.g. a probe
        # just as the window manager connects.
        with open(log, "wb") as out:
            server = processes.start(
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", *arguments],
                pass_fds=(write_end,), stdout=out, stderr=subprocess.STDOUT)
        os.close(write_end)
        write_end = -1
        # The number comes once the server listens; a server that fails closes the pipe unwritten.
        number = line_from(read_end, 20)
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)
    if not re.fullmatch(rb"[0-9]+\n", number):
        processes.stop(server)
        fail(f"Xvfb chose no display within 20 s (see {log})")
    return server, ":" + number.decode().strip()


@dataclasses.dataclass
class Geometry:
    """A client window's place on the screen and its frame's extents."""
    cx: int
    cy: int
    cw: int
    ch: int
    fl: int
    fr: int
    ft: int
    fb: int

    @property
    def outer(self):
        """The outer rectangle: the client with the window manager's frame, (x, y, w, h)."""
        return (self.cx - self.fl, self.cy - self.ft, self.cw + self.fl + self.fr,
                self.ch + self.ft + self.fb)

    def __str__(self):
        ox, oy, ow, oh = self.outer
        return (f"outer {ow}x{oh} at ({ox},{oy}), client {self.cw}x{self.ch} at "
                f"({self.cx},{self.cy}), frame {self.fl},{self.fr},{self.ft},{self.fb}")


# States that say which window has the focus or wants it, and ABOVE: fluxbox keeps a full-screen
# window above the others only while it is the one last made full screen, whatever the window does.
_IGNORED_STATES = {"FOCUSED", "DEMANDS_ATTENTION", "ABOVE"}


class XScreen:
    """One connection to the X server, kept for the test's questions about windows. Waits block on
    the server's events (property, structure and map changes of the root and of every window
    asked about), with a short fallback period for what no event announces."""

    def __init__(self, name):
        self.name = name
        self.display = xdisplay.Display(name)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.PropertyChangeMask | X.SubstructureNotifyMask)
        self._atoms = {}
        self._watched = set()
        self.damage_version = None

    def close(self):
        try:
            self.display.close()
        except Exception:
            pass

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.display.intern_atom(name)
        return self._atoms[name]

    def window(self, wid):
        window = self.display.create_resource_object("window", wid)
        if wid not in self._watched:
            self._watched.add(wid)
            try:
                window.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
                self.display.sync()
            except xerror.XError:
                pass
        return window

    def property(self, wid, name, kind=X.AnyPropertyType):
        """The property's values, or None when the window lacks it (or is gone)."""
        try:
            reply = self.window(wid).get_full_property(self.atom(name), kind)
        except xerror.XError:
            return None
        return None if reply is None else reply.value

    def name_of(self, wid):
        try:
            window = self.display.create_resource_object("window", wid)
            net = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            if net is not None:
                return net.value.decode("utf-8", "replace") if isinstance(net.value, bytes) else None
            name = window.get_wm_name()
            return name.decode("latin-1") if isinstance(name, bytes) else name
        except xerror.XError:
            return None

    def windows_named(self, title, visible_only=True):
        """Every window in the tree whose name is TITLE exactly, shown ones only unless asked."""
        found = []
        pending = [self.root]
        while pending:
            window = pending.pop()
            try:
                children = window.query_tree().children
            except xerror.XError:
                continue
            for child in children:
                pending.append(child)
                if self.name_of(child.id) != title:
                    continue
                try:
                    shown = child.get_attributes().map_state == X.IsViewable
                except xerror.XError:
                    continue
                if shown or not visible_only:
                    found.append(child.id)
        return found

    def framed_window(self, title):
        """The shown window named TITLE, once the window manager has framed it; else None."""
        for wid in self.windows_named(title):
            if self.property(wid, "_NET_FRAME_EXTENTS") is not None:
                return wid
        return None

    def wait(self, condition, seconds, period=0.1):
        """desk.wait, CONDITION asked again at each event from the server and at least every
        PERIOD seconds."""
        return wait(condition, seconds, period, self._events)

    def _events(self, timeout):
        """Returns at the server's next event or after TIMEOUT seconds, the events read."""
        self.display.flush()
        if not self.display.pending_events():
            select.select([self.display.fileno()], [], [], timeout)
        while self.display.pending_events():
            self.display.next_event()

    def geometry(self, wid):
        try:
            window = self.window(wid)
            size = window.get_geometry()
            place = window.translate_coords(self.root, 0, 0)
        except xerror.XError:
            fail(f"window {wid:#x} is gone")
        extents = self.property(wid, "_NET_FRAME_EXTENTS")
        if extents is None or len(extents) != 4:
            fail(f"cannot read the frame extents of window {wid:#x}")
        return Geometry(-place.x, -place.y, size.width, size.height, *map(int, extents))

    def wm_state(self, wid):
        """The states the window manager gives the window, _NET_WM_STATE without its prefix,
        sorted, focus and ABOVE left out (empty in the normal state)."""
        atoms = self.property(wid, "_NET_WM_STATE", Xatom.ATOM)
        if atoms is None:
            atoms = []
        names = [self.display.get_atom_name(a).removeprefix("_NET_WM_STATE_") for a in atoms]
        return sorted(n for n in names if n not in _IGNORED_STATES)

    def work_area(self):
        """The current desktop's work area (x, y, w, h) as the window manager gives it
        (_NET_WORKAREA, which panels make smaller than the screen), or the whole screen when it
        gives none."""
        areas = self.property(self.root.id, "_NET_WORKAREA", Xatom.CARDINAL)
        current = self.property(self.root.id, "_NET_CURRENT_DESKTOP", Xatom.CARDINAL)
        if not areas or len(areas) < 4:
            screen = self.display.screen()
            return (0, 0, screen.width_in_pixels, screen.height_in_pixels)
        desktop = int(current[0]) if current else 0
        if len(areas) < 4 * desktop + 4:
            desktop = 0
        return tuple(int(v) for v in areas[4 * desktop:4 * desktop + 4])

    def active_window(self):
        active = self.property(self.root.id, "_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        return int(active[0]) if active else None

    def focused_window(self):
        focus = self.display.get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    def _ask_window_manager(self, wid, message, data):
        request = xevent.ClientMessage(window=self.window(wid), client_type=self.atom(message),
                                       data=(32, (data + [0] * 5)[:5]))
        self.root.send_event(request, event_mask=X.SubstructureRedirectMask |
                             X.SubstructureNotifyMask)
        self.display.flush()

    def close_window(self, wid):
        """Asks the window manager to close the window, as its close button does (a pager's
        request, source 2); returns once the request has gone out."""
        self._ask_window_manager(wid, "_NET_CLOSE_WINDOW", [X.CurrentTime, 2])

    def set_cardinals(self, wid, name, values):
        self.window(wid).change_property(self.atom(name), Xatom.CARDINAL, 32, list(values))
        self.display.flush()

    def picture(self, wid, x, y, w, h):
        """The pixels of a rectangle of the window (the root for the screen), as a PIL image."""
        try:
            image = self.window(wid).get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
        except xerror.XError as e:
            fail(f"cannot take the picture of window {wid:#x}: {e}")
        return Image.frombytes("RGB", (w, h), image.data, "raw", "BGRX")


class Damage:
    """The X server's damage reports of one window, on a connection of the desk's (XScreen)."""

    def __init__(self, x, wid):
        self.x = x
        display = x.display
        # The server takes no other request of the extension from a client before this one.
        if not x.damage_version:
            x.damage_version = display.damage_query_version()
        self.code = display.extension_event.DamageNotify
        # As Xlib.ext.damage's damage_create asks, but with a way to hear that it was refused.
        protocol = display.display
        self.id = protocol.allocate_resource_id()
        refused = xerror.CatchError()
        xdamage.DamageCreate(display=protocol, onerror=refused,
                             opcode=protocol.get_extension_major(xdamage.extname), damage=self.id,
                             drawable=x.window(wid).id, level=xdamage.DamageReportRawRectangles)
        display.sync()
        if refused.get_error():
            protocol.free_resource_id(self.id)
            fail(f"no damage reports of window {wid:#x}: {refused.get_error()}")

    def events(self, timeout):
        """Waits up to TIMEOUT seconds for the server to send something: the moment it came
        (time.monotonic()) and every event then queued, or (None, []) if nothing came."""
        display = self.x.display
        display.flush()
        if not display.pending_events():
            ready, _, _ = select.select([display.fileno()], [], [], max(0, timeout))
            if not ready or not display.pending_events():
                return None, []
        at = time.monotonic()
        events = []
        while display.pending_events():
            events.append(display.next_event())
        return at, events

    def is_damage(self, event):
        return event.type == self.code

    def close(self):
        self.x.display.damage_destroy(self.id)
        self.x.display.sync()


# How long the drawing must rest before a sample, so that no picture is taken half drawn, and how
# often a sample is taken all the same.
REST_MS = 5
EVERY_MS = 50


def record(x, wid, region, changes, deadline_ms):
    """The pictures that REGION (x, y, w, h) of window WID shows, over connection X: the first at
    once, then one each time the server reports that the window was drawn on (once the drawing has
    rested), and one at least every 50 ms meanwhile, until the picture has changed CHANGES times
    or DEADLINE_MS have passed; CHANGES 0 takes one sample. Each sample is (ms, hash), stamped
    with the wall clock (now_ms) as it is asked for.

    It waits on the server's damage reports instead of taking pictures back to back, so it sees
    every picture at any pace while it leaves the processor to the program under test."""
    window = x.window(wid)
    left, top, w, h = region
    try:
        damage = Damage(x, wid)
    except xerror.ConnectionClosedError as e:
        fail(f"could not sample window {wid:#x}: {e}")
    samples = []
    try:
        start = now_ms()
        last = None
        seen = -1
        while seen < changes:
            stamp = now_ms()
            try:
                image = window.get_image(left, top, w, h, X.ZPixmap, 0xFFFFFFFF)
            except (xerror.XError, xerror.ConnectionClosedError) as e:
                fail(f"could not sample the window: cannot read {w}x{h}+{left}+{top} of window "
                     f"{wid:#x} (gone, or off screen): {e}")
            picture = hashlib.blake2b(image.data, digest_size=8).hexdigest()
            samples.append((stamp, picture))
            if picture != last:
                seen += 1
                last = picture
            if seen >= changes or now_ms() - start >= deadline_ms:
                break
            # Until the next damage report or the next sample that is due anyway.
            due = min(now_ms() + EVERY_MS, start + deadline_ms)
            damaged = False
            while not damaged and now_ms() < due:
                damaged = any(map(damage.is_damage, damage.events((due - now_ms()) / 1000)[1]))
            restless = now_ms() + EVERY_MS
            while damaged and now_ms() < restless and damage.events(REST_MS / 1000)[0]:
                pass
            if now_ms() - start >= deadline_ms:
                break
    finally:
        try:
            damage.close()
        except xerror.ConnectionClosedError:
            pass
    return samples


def symbolize(path):
    """The report in PATH with each frame that names a module and an offset ("#3 0x7f0c1d2e
    (/usr/lib/libfoo.so+0x1d2e)") followed by the function and source line there, and the
    functions that one was inlined into, as the sanitizer itself would name them."""
    frame = re.compile(r"^( +#[0-9]+ 0x[0-9a-f]+) +\((.+)\+(0x[0-9a-f]+)\)$")
    lines = []
    with open(path, errors="replace") as report:
        for line in report.read().splitlines():
            match = frame.match(line)
            lines.append(line)
            if not match:
                continue
            found = subprocess.run(["addr2line", "-C", "-f", "-i", "-e", match[2], match[3]],
                                   capture_output=True, text=True).stdout.splitlines()
            for function, place in zip(found[0::2], found[1::2]):
                lines.append(f"        in {function} {place}")
    return "\n".join(lines) + "\n"


def symbolize_reports(folder):
    """Every file of FOLDER that holds a report with frames not symbolized gets a symbolized copy
    beside it, FILE.symbolized, printed too (a copy already printed is not printed again)."""
    frame = re.compile(rb"^ +#[0-9]+ 0x[0-9a-f]+ +\(.+\+0x[0-9a-f]+\)$", re.M)
    printed = set()
    for base, _, files in os.walk(folder):
        for name in sorted(files):
            path = os.path.join(base, name)
            if name.endswith(".symbolized"):
                continue
            try:
                with open(path, "rb") as f:
                    if not frame.search(f.read()):
                        continue
            except OSError:
                continue
            text = symbolize(path)
            with open(path + ".symbolized", "w") as out:
                out.write(text)
            if text not in printed:
                printed.add(text)
                print(f"=== {path}, symbolized:\n{text[:20000]}", flush=True)


@dataclasses.dataclass
class Pace:
    changes: int  # the changes of the picture seen
    median: float  # the median interval between them, ms
    shortest: int  # the shortest interval, ms
    gap: int  # the longest gap between two samples: how far a change may lie from where it is seen

    def __str__(self):
        return (f"{self.changes} changes, median interval {self.median:g} ms, shortest "
                f"{self.shortest} ms (sampling gap up to {self.gap} ms)")


def runs(samples):
    """A recording collapsed into its runs of equal pictures: (start ms, hash) of each run's first
    sample. The first run began before the recording did, so only later runs mark changes."""
    collapsed = []
    for stamp, picture in samples:
        if not collapsed or collapsed[-1][1] != picture:
            collapsed.append((stamp, picture))
    return collapsed


def pace(samples):
    changes = [stamp for stamp, _ in runs(samples)[1:]]
    intervals = [b - a for a, b in zip(changes, changes[1:])]
    gaps = [b[0] - a[0] for a, b in zip(samples, samples[1:])]
    return Pace(len(changes), statistics.median(intervals) if intervals else 0,
                min(intervals, default=0), max(gaps, default=0))


class Program:
    """The program started on the test's screen, its output in ARTEFACTS/stdout.log and
    stderr.log; PROGRAM, if given, in place of the desk's (a yardstick measured beside it)."""

    def __init__(self, desk, arguments=(), launch=(), environment=None, title=TITLE,
                 start_seconds=10, stdout=None, wait_window=True, xcb=True, program=None):
        self.desk = desk
        self.runtime = private_folder()
        self.out = os.path.join(desk.artefacts, "stdout.log")
        self.err = os.path.join(desk.artefacts, "stderr.log")
        env = dict(desk.environment)
        env["XDG_RUNTIME_DIR"] = self.runtime
        if xcb:
            env["QT_QPA_PLATFORM"] = "xcb"
        for name, value in (environment or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.rc = None
        self.exit_ms = None
        self.win = None
        open(self.out, "wb").close()
        with open(stdout or self.out, "wb") as out, open(self.err, "wb") as err:
            self.process = desk.processes.start([*launch, program or desk.program, *arguments],
                                                env=env, stdout=out, stderr=err)
        self.pid = self.process.pid
        if wait_window:
            self.win = desk.x.wait(lambda: desk.x.framed_window(title), start_seconds)
            if not self.win:
                desk.shot_screen("no-window")
                state = "running" if alive(self.process) else "ended"
                managed = [desk.x.name_of(w) for w in
                           desk.x.property(desk.x.root.id, "_NET_CLIENT_LIST") or []]
                fail(f'no framed window titled "{title}" within {start_seconds} s; the program '
                     f"has {state}; managed windows: {managed}; stderr: {self.stderr()[:2000]}")

    def stderr(self):
        with open(self.err, errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(self.out, errors="replace") as f:
            return f.read()

    def geometry(self):
        return self.desk.x.geometry(self.win)

    def wait_exit(self, start_ms, hang_ms):
        """Waits for the program to end and sets rc to its exit status ("hang" if it still ran
        HANG_MS after START_MS, then killed) and exit_ms to the milliseconds from START_MS to its
        end. Returns rc."""
        left = max(0, start_ms + hang_ms - now_ms()) / 1000
        try:
            self.process.wait(left)
            self.exit_ms = now_ms() - start_ms
            self.rc = self.process.returncode
            if self.rc < 0:
                self.rc = 128 - self.rc  # as a shell reports a death by a signal
        except subprocess.TimeoutExpired:
            self.exit_ms = now_ms() - start_ms
            self.process.kill()
            self.process.wait()
            self.rc = "hang"
        self.desk.processes.forget(self.process)
        shutil.rmtree(self.runtime, ignore_errors=True)
        return self.rc

    def close(self):
        self.desk.processes.stop(self.process)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def wait_settled(self):
        """The program adjusts its size once it learns its frame: waits until its geometry has
        held still for a second, so that a test sees the settled window. Returns it."""
        return settled(self.geometry, 1, 10, "the window's geometry", self.desk.x.wait)

    def figure_region(self):
        """The part of the client area that holds the figure at the window's current height (the
        label's layout scales with the outer height): (x, y, w, h)."""
        g = self.geometry()
        return (0, 0, g.cw, FIGURE_BOTTOM * g.outer[3] // OUTER_H)

    def picture(self, region):
        return self.desk.x.picture(self.win, *region)

    def shot(self, name):
        """Saves the window with its frame as NAME.png in the artefacts folder."""
        ox, oy, ow, oh = self.geometry().outer
        self.desk.x.picture(self.desk.x.root.id, ox, oy, ow, oh).save(
            os.path.join(self.desk.artefacts, name + ".png"))

    def record(self, name, region, changes, deadline_ms, x=None):
        """desk.record of REGION of the window, over the desk's connection (or X); keeps the
        samples as NAME.txt and returns them, (ms, hash) each."""
        samples = record(x or self.desk.x, self.win, region, changes, deadline_ms)
        with open(os.path.join(self.desk.artefacts, name + ".txt"), "w") as kept:
            kept.writelines(f"{stamp} {picture}\n" for stamp, picture in samples)
        return samples

    def record_meanwhile(self, name, region, changes, deadline_ms):
        """record, in a thread of its own over a connection of its own, for a test that waits
        meanwhile in another library's loop (GLib's, say). Returns a function that waits for the
        recording to end and returns its samples (or raises what ended it). The thread starts no
        process, whose death signal would come at the thread's end."""
        x = XScreen(self.desk.display)
        ended = {}

        def run():
            try:
                ended["samples"] = self.record(name, region, changes, deadline_ms, x)
            except BaseException as e:
                ended["error"] = e
            finally:
                x.close()

        thread = threading.Thread(target=run, name="record " + name, daemon=True)
        thread.start()

        def samples():
            thread.join()
            if "error" in ended:
                raise ended["error"]
            return ended["samples"]
        return samples

    def sample(self, region):
        return self.record("sample", region, 0, 0)[0][1]

    def check_pace(self, name, delay):
        """Records the figure until it has changed seven times and fails unless it did, about
        DELAY ms apart: a median interval from 0.9 to 2 times DELAY. Returns the Pace."""
        seen = pace(self.record("samples-" + name, self.figure_region(), 7, delay * 7 * 2 + 3000))
        note(f"{name}: {seen} (expected {delay} ms)")
        if seen.changes < 7:
            fail(f"{name}: only {seen.changes} changes at a delay of {delay} ms")
        if seen.median < delay * 9 / 10:
            fail(f"{name}: the figure changes every {seen.median:g} ms, faster than {delay} ms")
        if seen.median > delay * 2:
            fail(f"{name}: the figure changes every {seen.median:g} ms, far slower than {delay} ms")
        return seen

    def wait_focused(self):
        if not self.desk.x.wait(lambda: self.desk.x.focused_window() == self.win, 5):
            fail("the window does not have the keyboard focus")

    def key(self, *keys):
        self.desk.xdotool("key", "--clearmodifiers", *keys)

    def type_delay(self, text):
        """Replaces the delay field's text by typing, as a person does: select all, type."""
        self.wait_focused()
        self.key("ctrl+a")
        self.desk.xdotool("type", "--delay", "40", "--", str(text))

    def click_arrow(self, which, count):
        """Clicks one of the field's arrow buttons, at its right edge, up over down."""
        g = self.geometry()
        x = g.cx + FIELD_LEFT + FIELD_W - 7
        y = g.cy + FIELD_TOP + (FIELD_H // 4 if which == "up" else FIELD_H * 3 // 4)
        self.desk.xdotool("mousemove", "--sync", str(x), str(y))
        self.desk.xdotool("click", "--repeat", str(count), "--delay", "60", "1")


class Desk:
    """A private X screen (1024 x 768) with a window manager, for one test."""

    def __init__(self, program, artefacts, wm="openbox"):
        self.program = program
        self.artefacts = artefacts
        self.wm = wm
        self.processes = Processes()
        self.x = None
        self.folders = []
        os.makedirs(artefacts, exist_ok=True)
        for name in os.listdir(artefacts):
            if name.endswith((".png", ".log", ".txt", ".symbolized")):
                os.remove(os.path.join(artefacts, name))
        tools = [("Xvfb", "xvfb"), ("xdotool", "xdotool")]
        if wm != "none":
            tools.append((wm, WM_PACKAGES.get(wm, wm)))
        missing = [f"{tool} (Debian package {package})" for tool, package in tools
                   if not shutil.which(tool)]
        if missing:
            fail(f"cannot run the desktop test, missing: {', '.join(missing)}; scripts/deps "
                 "installs them")
        if not os.access(program, os.X_OK):
            fail(f"the program {program} is not built")
        self.environment = {k: v for k, v in os.environ.items()
                            if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
        if SANITIZER == "address":
            # Symbolizing inside the program costs a quarter of a second at every end, even a
            # clean one: LeakSanitizer symbolizes the first frame of every leak it matches against
            # the suppressions, and the D-Bus library leaves one at every end.
            options = self.environment.get("ASAN_OPTIONS")
            self.environment["ASAN_OPTIONS"] = (options + ":" if options else "") + "symbolize=0"

    def folder(self):
        folder = private_folder()
        self.folders.append(folder)
        return folder

    def start_screen(self):
        """The X screen, and its window manager unless the desk has none (wm "none")."""
        self.start_display()
        if self.wm != "none":
            self.start_wm()

    def start_display(self):
        self.xvfb, self.display = start_xvfb(
            self.processes, os.path.join(self.artefacts, "xvfb.log"),
            "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24")
        self.environment["DISPLAY"] = self.display
        try:
            self.x = XScreen(self.display)
        except Exception as e:
            fail(f"Xvfb on {self.display} does not answer: {e}")

    def start_wm(self):
        """Starts the window manager and waits until it announces itself. Each but openbox gets
        a home folder of its own, so that it starts from its defaults; none of them joins the
        accessibility bus (NO_AT_BRIDGE), so none leaves a bus behind.

        GNOME's and KDE's are started as their desktops start them, each with a session bus of
        its own, in a process group of its own that is ended as a whole: the bus and the helpers
        the window manager starts outlive it. They take a few seconds to come up."""
        commands = {"openbox": ["openbox", "--sm-disable"],
                    "metacity": ["metacity", "--sm-disable", "--no-composite"],
                    "xfwm4": ["xfwm4", "--compositor=off"], "icewm": ["icewm"],
                    "fluxbox": ["fluxbox"],
                    "mutter": ["dbus-run-session", "--", "mutter", "--x11", "--replace",
                               "--sm-disable"],
                    "kwin_x11": ["dbus-run-session", "--", "kwin_x11", "--replace"]}
        if self.wm not in commands:
            fail(f'no window manager "{self.wm}": {", ".join(commands)}')
        grouped = commands[self.wm][0] == "dbus-run-session"
        if grouped and not shutil.which("dbus-run-session"):
            fail("dbus-run-session is missing (Debian package dbus-bin); scripts/deps installs it")
        # Without it kwin draws no frame at all.
        if self.wm == "kwin_x11" and not glob.glob(
                "/usr/lib/*/qt5/plugins/org.kde.kdecoration2/breezedecoration.so"):
            fail("KDE's Breeze decoration is missing (Debian package kwin-style-breeze); "
                 "scripts/deps installs it")
        env = dict(self.environment)
        if self.wm == "xfwm4" and "DBUS_SESSION_BUS_ADDRESS" not in env:
            fail("xfwm4 needs a session bus: run the test inside dbus-run-session")
        if self.wm != "openbox":
            home = self.folder()
            if self.wm == "fluxbox":
                # Without it fluxbox sets a wallpaper, and without a program for that (none is
                # installed) a message window about it pops up over the screen.
                os.mkdir(os.path.join(home, ".fluxbox"))
                with open(os.path.join(home, ".fluxbox", "init"), "w") as init:
                    init.write(f"session.styleOverlay: {home}/.fluxbox/overlay\n")
                with open(os.path.join(home, ".fluxbox", "overlay"), "w") as overlay:
                    overlay.write("background: none\n")
            env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), NO_AT_BRIDGE="1")
            if grouped:
                os.mkdir(os.path.join(home, "runtime"), 0o700)
                env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
        log = os.path.join(self.artefacts, self.wm + ".log")
        with open(log, "wb") as out:
            self.wm_process = self.processes.start(commands[self.wm], env=env, stdout=out,
                                                   stderr=subprocess.STDOUT,
                                                   kill_only=self.wm == "fluxbox", group=grouped)
        seconds = 30 if grouped else 10
        up = self.x.wait(lambda: self.x.property(self.x.root.id, "_NET_SUPPORTING_WM_CHECK"),
                         seconds)
        if not up:
            running = group_alive(self.wm_process.pid) if grouped else alive(self.wm_process)
            with open(log, errors="replace") as f:
                fail(f"{self.wm} did not come up on {self.display} within {seconds} s: "
                     f"{'running' if running else 'ended'}; {f.read()[-4000:]}")

    def wait_work_area(self):
        """Waits until the work area has held still for a second, and returns it: a window
        manager may put up its panel, which makes the work area smaller, a moment after it has
        announced itself, and a person starts a program on a desktop that is up."""
        screen = self.x.display.screen()
        whole = (0, 0, screen.width_in_pixels, screen.height_in_pixels)
        # Before its panel is up, a window manager that has one gives the whole screen.
        return settled(self.x.work_area, 1, 20, "the work area", self.x.wait,
                       lambda area: not (self.wm in WM_PANELS and area == whole))

    def start_program(self, **options):
        return Program(self, **options)

    def xdotool(self, *arguments):
        done = subprocess.run(["xdotool", *arguments], env=self.environment,
                              capture_output=True, text=True)
        if done.returncode != 0:
            fail(f"xdotool {' '.join(arguments)} failed: {done.stderr.strip()}")

    def shot_screen(self, name):
        if self.x is not None:
            self.x.picture(self.x.root.id, 0, 0, SCREEN_W, SCREEN_H).save(
                os.path.join(self.artefacts, name + ".png"))

    def close(self):
        if self.x is not None:
            self.x.close()
        self.processes.close()
        if SANITIZER == "address":
            symbolize_reports(self.artefacts)
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)


def main(arguments):
    """desk.py ARTEFACTS_DIR [--wm WM] -- COMMAND...: runs COMMAND on a private X screen with a
    window manager (none: a bare screen), as the tests' programs run (a runtime folder of its
    own, the X platform), and stops the screen as COMMAND ends; exits with COMMAND's exit status.
    For the tools beside the tests (scripts/bench) and the test programs that want an X server
    (tests/classlib's window_frame_tests)."""
    import argparse
    parser = argparse.ArgumentParser(prog="desk.py", description=main.__doc__.split(":", 1)[1])
    parser.add_argument("artefacts")
    parser.add_argument("--wm", default="openbox", choices=WINDOW_MANAGERS + ("none",))
    parser.add_argument("command", nargs="+")
    options = parser.parse_args(arguments)

    def interrupted(number, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    desk = Desk(options.command[0] if os.path.isabs(options.command[0])
                else shutil.which(options.command[0]) or options.command[0],
                options.artefacts, wm=options.wm)
    try:
        desk.start_screen()
        env = dict(desk.environment, XDG_RUNTIME_DIR=desk.folder(), QT_QPA_PLATFORM="xcb")
        with subprocess.Popen(options.command, env=env) as command:
            try:
                return command.wait()
            except KeyboardInterrupt:
                command.terminate()
                return command.wait()
    except DeskError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    finally:
        desk.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
