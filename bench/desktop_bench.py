#!/usr/bin/python3
"""The real program measured from outside, as the X server and the window manager see it, beside
a bare Qt window with one label measured the same way, on a private X screen with openbox that
the desktop tests' helper (tests/desktop/desk.py) starts, asked over its connection:

    desktop_bench.py --ours PROGRAM --bare PROGRAM [--rounds N] [--resizes N]
                     [--tick-rounds N] [--tick-seconds S] [--observed-seconds S]
                     [--wayland-rounds N] [--json FILE] [--artefacts DIR]

Each round starts both programs in turn. For ours it times, from the moment the process is
started, the first frame of the dance on screen: the first repaint after which the figure's area
holds more than one line of ink (before it, the label shows a one-line "X"). Each run is then
closed through the window manager (_NET_CLOSE_WINDOW, as a click on the title bar's close button
asks), timing the close until the process has ended, whose peak resident memory the kernel
reports as it is reaped (wait4). Then SIGTERM, as a session sends it at logout, until ours has
ended. Last, one more run of ours is resized back and forth through the window manager, timing
each request until the window's first repaint at the new size (the X server's damage report on
the window).

Then what a tick costs the whole process at 20 and at 200 ms, ours beside the bare window's
dancing twin (PROGRAM --dance: a stock label and spin box, and a plain QTimer restarted in its
handler), in interleaved rounds. Each run is timed from its start to its first frame; for 20 ms it
gets the delay typed into its field as a person would (End, BackSpace through xdotool: "200"
becomes "20"); it settles for a second, and then two spans of the same run follow one another.
The CPU span (--tick-seconds) is a person's desktop, where nothing watches the window: the
benchmark asks the X server nothing and has it make no damage reports, while the kernel counts
the CPU time and the context switches of each of the program's threads, those where it waited
and those where it was preempted (perf stat), and the X server's own CPU time (all its threads,
/proc/PID/task/*/schedstat; it also serves the window manager, alike for both programs); the sum
of the two is the machine's. The observed span (--observed-seconds) counts the ticks, as the
repaints of the figure's area that the X server reports, with the pixels those reports cover, and
the requests the program sends the server, as the server's RECORD extension hands them over, each
put with the repaint it went with. The CPU span's figures per tick are taken at the observed
span's tick rate. Its peak resident memory is taken at its close. What the requests were, by
name, goes to ARTEFACTS/requests.txt.

With --wayland-rounds, both programs then dance under GNOME Shell too, headless, as GNOME's
session runs it (tests/desktop/gnome_shell.py), on a session bus of the benchmark's own: the same
two spans, the compositor's CPU (the shell's process, all its threads) beside the program's, and
the window's updates as the shell is told of them; the 20 ms typed through a keyboard of the
shell's own. The medians go to the table; every round's figures go to the JSON file, in Google
Benchmark's shape (benchmark_json), so that its compare.py compares two commits' runs, and
bench/report.py takes their medians."""

import argparse
import collections
import importlib
import inspect
import json
import os
import pkgutil
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import threading
import time

import numpy
import psutil
import Xlib.ext
from Xlib import X, display as xdisplay
from Xlib.ext import record
from Xlib.protocol import request as xrequest, rq

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(here, "tests", "desktop"))
import desk as desktop  # noqa: E402
from desk import Damage, DeskError, fail  # noqa: E402
from report import WINDOW_NAMES  # noqa: E402
from gnome_shell import GnomeShell  # noqa: E402

# What the figure's area (the top FIGURE_ROWS of the window) shows. Most of it is background once
# painted (a window not yet painted may be black all over); then its dark pixels span about 35
# rows for the one-line "X" at the window's first size, and about 150 for the three lines of every
# frame of the dance.
FIGURE_ROWS = 170
FIGURE_SPAN = 90
UNKNOWN, ONE_LINE, DANCE_FRAME = "unknown", "one line", "dance frame"

# The delays the tick's cost is taken at: the least the field takes, and the one it starts at.
TICK_DELAYS = (20, 200)
# How long each program runs before it is closed, counted from its start.
LIFETIME = 1.5


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def figure_on(x, wid):
    try:
        size = x.window(wid).get_geometry()
        height = min(size.height, FIGURE_ROWS)
        image = x.picture(wid, 0, 0, size.width, height)
    except (DeskError, desktop.xerror.XError):
        return UNKNOWN  # not shown yet, or gone
    dark = numpy.asarray(image, dtype=numpy.int32).sum(axis=2) < 3 * 100
    rows = numpy.nonzero(dark.any(axis=1))[0]
    if not len(rows) or dark.sum() * 4 >= dark.size:
        return UNKNOWN
    return DANCE_FRAME if rows[-1] - rows[0] + 1 > FIGURE_SPAN else ONE_LINE


class Started:
    """One program started on the desk (desk.Program), its end waited for on a pidfd and reaped
    with wait4."""

    def __init__(self, desk, program, arguments, what, environment=None, xcb=True):
        self.desk = desk
        self.what = what
        self.started = time.monotonic()
        self.program = desktop.Program(desk, arguments=arguments, wait_window=False,
                                       program=program, environment=environment, xcb=xcb)
        self.pid = self.program.pid
        self.pidfd = os.pidfd_open(self.pid)

    def wait_end(self, seconds):
        """The moment the process ended and its peak resident memory in MiB; fails unless it
        ended with 0 within SECONDS."""
        ready, _, _ = select.select([self.pidfd], [], [], seconds)
        at = time.monotonic()
        if not ready:
            self.kill()
            fail(f"{self.what} did not end within {seconds:g} s")
        _, status, usage = os.wait4(self.pid, 0)
        self._reaped(os.waitstatus_to_exitcode(status))
        if self.program.rc != 0:
            fail(f"{self.what} ended with {self.program.rc}, not 0")
        return at, usage.ru_maxrss / 1024

    def terminate(self):
        sent = time.monotonic()
        os.kill(self.pid, signal.SIGTERM)
        at, _ = self.wait_end(5)
        return 1000 * (at - sent)

    def kill(self):
        if self.program.rc is None:
            os.kill(self.pid, signal.SIGKILL)
            self._reaped(os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1]))

    def _reaped(self, code):
        self.program.rc = self.program.process.returncode = code
        self.desk.processes.forget(self.program.process)
        os.close(self.pidfd)
        shutil.rmtree(self.program.runtime, ignore_errors=True)


class Run(Started):
    """One program started on the X screen, its window found by its process id as soon as the
    window manager lists it."""

    def __init__(self, desk, program, arguments=(), what="ours"):
        super().__init__(desk, program, arguments, what)
        self.win = desk.x.wait(self._listed, 10, period=0.002)
        if not self.win:
            self.kill()
            fail(f"no window of {what} (process {self.pid}) in 10 s")

    def _listed(self):
        x = self.desk.x
        for wid in x.property(x.root.id, "_NET_CLIENT_LIST") or []:
            pid = x.property(wid, "_NET_WM_PID")
            if pid is not None and len(pid) and int(pid[0]) == self.pid:
                return int(wid)
        return None

    def close(self):
        """Through the window manager, as its close button does: (ms to the end, peak RSS MiB)."""
        asked = time.monotonic()
        self.desk.x.close_window(self.win)
        at, rss = self.wait_end(5)
        return 1000 * (at - asked), rss

    def first_frame_ms(self):
        """From the start of the process to the first repaint that shows a frame of the dance. A
        window just mapped may still show what was on screen before it, a frame of an earlier run
        say, so a frame counts only after the program's own one-line "X" was seen (as the window
        shows when the watch begins, or after a repaint)."""
        x = self.desk.x
        damage = Damage(x, self.win)
        try:
            saw_one_line = figure_on(x, self.win) == ONE_LINE
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                at, events = damage.events(0.1)
                if not any(damage.is_damage(e) for e in events):
                    continue
                figure = figure_on(x, self.win)
                if figure == ONE_LINE:
                    saw_one_line = True
                elif figure == DANCE_FRAME and saw_one_line:
                    return 1000 * (at - self.started)
        finally:
            damage.close()
        fail(f"no frame of the dance of {self.what} on screen within 10 s")


def resize_repaints(desk, wid, count):
    """Each request through the window manager, until the window's first repaint at the new size,
    in ms."""
    x = desk.x
    window = x.window(wid)
    # Asked for again: the server hands a new client the window ids of one that has gone, so the
    # desk may take this window for one of an earlier run whose changes it already asked for.
    window.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
    size = window.get_geometry()
    sizes = ((size.width * 3 // 2, size.height * 3 // 2), (size.width, size.height))
    damage = Damage(x, wid)
    times = []
    try:
        for i in range(count):
            width, height = sizes[i % 2]
            asked = time.monotonic()
            window.configure(width=width, height=height)
            resized = False
            seen = None
            repainted = None
            while repainted is None:
                at, events = damage.events(asked + 1 - time.monotonic())
                if at is None:
                    fail(f"no repaint within 1 s of resize {i + 1} to {width}x{height} (the "
                         f"window's last size: {seen})")
                for event in events:
                    if event.type == X.ConfigureNotify and event.window.id == wid:
                        seen = (event.width, event.height)
                        resized = seen == (width, height)
                    elif damage.is_damage(event) and resized:
                        # Damage before the new size comes from the server's own handling of it.
                        repainted = at
                        break
            times.append(1000 * (repainted - asked))
            # The rest of this repaint lands before the next request: 20 ms without any event.
            while damage.events(0.02)[0] is not None:
                pass
    finally:
        damage.close()
    return times


class Repaints:
    """The window's repaints as the X server reports them (its DAMAGE extension), each report as
    (the server's time in ms, its area's top row, its pixels), while watch() waits."""

    def __init__(self, x, wid):
        self.damage = Damage(x, wid)
        self.reports = []

    def watch(self, until):
        """Takes the reports until UNTIL (time.monotonic())."""
        while (left := until - time.monotonic()) > 0:
            for event in self.damage.events(left)[1]:
                if self.damage.is_damage(event):
                    self.reports.append((event.timestamp, event.area.y,
                                         event.area.width * event.area.height))

    def close(self):
        self.damage.close()


def repaints_in(reports, span, figure=True):
    """The figure's repaints among REPORTS (Repaints') within SPAN (the server's ms, both ends),
    one per tick, or with FIGURE off those below it alone (the field's blinking caret, in ours as
    in the bare window's twin): the moment of each one's first report, and the pixels of all
    their reports, what the program sent the server to show. A repaint's reports come within a
    few milliseconds of each other by the server's clock, ticks 20 ms apart."""
    times, pixels, last = [], 0, None
    for at, top, area in reports:
        if not span[0] <= at <= span[1] or (top < desktop.FIGURE_BOTTOM) != figure:
            continue
        if last is None or at - last >= 5:
            times.append(at)
        last = at
        pixels += area
    return times, pixels


def field_repaints(reports, span):
    """How many repaints below the figure alone (the field's caret, outside a tick's repaint: no
    report of the figure's in the same millisecond) REPORTS (Repaints') hold within SPAN."""
    figure = {at for at, top, _ in reports if top < desktop.FIGURE_BOTTOM}
    alone = [report for report in reports if report[0] not in figure]
    return len(repaints_in(alone, span, figure=False)[0])


# What a program's clients are recorded for: every request of the core protocol and of the
# extensions, and nothing the server sends them.
RECORDED = {"core_requests": (1, 127), "core_replies": (0, 0), "ext_requests": (128, 255, 0, 255),
            "ext_replies": (0, 0, 0, 0), "delivered_events": (0, 0), "device_events": (0, 0),
            "errors": (0, 0), "client_started": False, "client_died": False}


class Requests:
    """The requests that the program's X connection sends the server (the client that made window
    WID: the server hands each client a base that all its resource ids share), as the server's
    RECORD extension hands them over on a connection of their own, read in a thread of their
    own from the start until stop(): each as (the server's time in ms as it took the request,
    major opcode, minor opcode or 0 for the core protocol's), in taken; span is the recording's
    in the server's ms, from its first reply to its last."""

    def __init__(self, desk, wid):
        self.control = desk.x.display
        clients = [wid & ~self.control.display.info.resource_id_mask]
        self.context = self.control.record_create_context(record.FromClientTime, clients,
                                                          [RECORDED])
        self.control.sync()
        self.connection = xdisplay.Display(desk.display)
        self.taken = []
        self.span = [None, None]
        self.error = None
        self.begun = threading.Event()
        self.thread = threading.Thread(target=self._record, name="record", daemon=True)
        self.thread.start()
        if not self.begun.wait(10) or self.error:
            fail(f"the X server did not record the requests of window {wid:#x}'s client: "
                 f"{self.error}")

    def _record(self):
        try:
            # Returns at the recording's last reply, which comes once stop() has disabled it.
            self.connection.record_enable_context(self.context, self._reply)
        except Exception as e:
            self.error = e
        finally:
            self.begun.set()

    def _reply(self, reply):
        if reply.category == record.StartOfData:
            self.span[0] = reply.server_time
            self.begun.set()
        elif reply.category == record.EndOfData:
            self.span[1] = reply.server_time
        elif reply.category == record.FromClient:
            if reply.client_swapped:
                raise ValueError("a client of the other byte order")
            # Each request, whole, after the time the server took it at.
            data, at = reply.data, 0
            while at + 8 <= len(data):
                stamp, major, minor, length = struct.unpack_from("=IBBH", data, at)
                if length == 0:  # BIG-REQUESTS: the length follows
                    (length,) = struct.unpack_from("=I", data, at + 8)
                self.taken.append((stamp, major, minor if major >= 128 else 0))
                at += 4 + 4 * length

    def stop(self):
        self.control.record_disable_context(self.context)
        self.control.sync()
        self.thread.join(10)
        if self.thread.is_alive() or self.error or None in self.span:
            fail(f"the X server's recording did not end: {self.error}")
        self.control.record_free_context(self.context)
        self.control.sync()
        self.connection.close()


# MIT-SHM's requests, which python-xlib has no module of, as the extension's protocol numbers them.
SHM_REQUESTS = ("QueryVersion", "Attach", "Detach", "PutImage", "GetImage", "CreatePixmap",
                "AttachFd", "CreateSegment")


def request_names(display):
    """{(major, minor): name} of the requests that the server and python-xlib know: the core
    protocol's by python-xlib's request classes (minor 0), each extension's by the major opcode
    the server gives it (minor None) and each of its requests by python-xlib's module of it."""
    names = {}
    for _, kind in inspect.getmembers(xrequest, inspect.isclass):
        fields = getattr(getattr(kind, "_request", None), "static_fields", [])
        if fields and isinstance(fields[0], rq.Opcode):
            names[fields[0].value, 0] = kind.__name__
    minors = {"MIT-SHM": dict(enumerate(SHM_REQUESTS))}
    for found in pkgutil.iter_modules(Xlib.ext.__path__):
        module = importlib.import_module(f"Xlib.ext.{found.name}")
        if not hasattr(module, "extname"):
            continue
        for _, kind in inspect.getmembers(module, inspect.isclass):
            fields = getattr(getattr(kind, "_request", None), "static_fields", [])
            if len(fields) > 1 and isinstance(fields[1], rq.Opcode):
                minors.setdefault(module.extname, {})[fields[1].value] = kind.__name__
    for extension in display.list_extensions():
        major = display.query_extension(extension).major_opcode
        names[major, None] = extension
        for minor, name in minors.get(extension, {}).items():
            names[major, minor] = f"{extension} {name}"
    return names


def request_name(names, major, minor):
    if (major, minor) in names:
        return names[major, minor]
    return f"{names.get((major, None), f'extension {major}')} request {minor}"


# What each request went with: the figure's repaint of a tick (the field's with it or not), a
# repaint below the figure alone (the field's caret blinking), or no repaint.
TICK, FIELD, NONE = "a tick's repaint", "a repaint below the figure alone", "no repaint"


def requests_by_repaint(taken, reports, span):
    """Counter of (what it went with, (major, minor)) of the requests TAKEN (Requests') within
    SPAN, each put with the repaint whose damage reports (REPORTS, Repaints') the server made
    within 4 ms of taking it: it takes a repaint's requests within a millisecond or two, and
    reports the damage as it draws."""
    kinds = {}
    for at, top, _ in reports:
        if top < desktop.FIGURE_BOTTOM:
            kinds[at] = TICK
        else:
            kinds.setdefault(at, FIELD)
    counts = collections.Counter()
    for at, major, minor in taken:
        if span[0] <= at <= span[1]:
            kind = next((kinds[at + d] for d in (0, -1, 1, -2, 2, -3, 3, -4, 4) if at + d in kinds),
                        NONE)
            counts[kind, (major, minor)] += 1
    return counts


class PerfStat:
    """perf stat attached to every thread of a process, its counters off until enable() and off
    again at disable(), through its control pipe: each thread's time on a CPU (task-clock), its
    context switches, and those of them where it was preempted (the scheduler's switch
    tracepoint, whose prev_state is 0 for a thread switched out while runnable and carries the
    preemption flag 256 above the sleeping states; as /proc/PID/task/*/status counts
    nonvoluntary_ctxt_switches). The rest are the switches where it waited."""

    EVENTS = ["-e", "task-clock,context-switches",
              "-e", "sched:sched_switch", "--filter", "prev_state == 0 || prev_state >= 256"]

    def __init__(self, desk, pid):
        self.desk = desk
        self.pid = pid
        self.output = os.path.join(desk.folder(), "perf.csv")
        control, self.control = os.pipe()
        self.acks, ack = os.pipe()
        self.process = desk.processes.start(
            ["perf", "stat", "--per-thread", "-p", str(pid), "-x", ",", "-o", self.output,
             "--delay", "-1", "--control", f"fd:{control},{ack}", *self.EVENTS],
            pass_fds=(control, ack), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(control)
        os.close(ack)
        self.span = [None, None]

    def _ask(self, command):
        """Sends COMMAND, waits for perf's answer; the moment halfway between."""
        sent = time.monotonic()
        os.write(self.control, command.encode() + b"\n")
        ready, _, _ = select.select([self.acks], [], [], 10)
        answer = os.read(self.acks, 16) if ready else b""
        if not answer.startswith(b"ack"):
            self.process.kill()
            fail(f"perf stat did not answer {command}: {self.process.communicate()[1][-2000:]}")
        return (sent + time.monotonic()) / 2

    def enable(self):
        self.span[0] = self._ask("enable")

    def disable(self):
        self.span[1] = self._ask("disable")

    def seconds(self):
        return self.span[1] - self.span[0]

    def threads(self):
        """{thread id: (name, CPU ns, switches, preempted)} of the counted span; the process's
        first thread is named "GUI thread", the others by the name each gave itself."""
        # Threads started while perf stat was attached would be counted as part of their parent.
        tasks = {thread.id for thread in psutil.Process(self.pid).threads()}
        self.process.send_signal(signal.SIGINT)
        _, errors = self.process.communicate(timeout=10)
        self.desk.processes.forget(self.process)
        os.close(self.control)
        os.close(self.acks)
        found = {}
        with open(self.output) as f:
            for line in f:
                fields = line.rstrip("\n").split(",")
                if len(fields) < 4 or line.startswith("#"):
                    continue
                name, tid = fields[0].rsplit("-", 1)
                tid = int(tid)
                value = 0.0 if fields[1] == "<not counted>" else float(fields[1])
                counters = found.setdefault(tid, ["GUI thread" if tid == self.pid else name,
                                                  0, 0, 0])
                slot = {"task-clock": 1, "context-switches": 2, "sched:sched_switch": 3}
                if fields[3] not in slot:
                    fail(f"perf stat counted {fields[3]}, not what it was asked: {line}")
                counters[slot[fields[3]]] = value * 1e6 if fields[3] == "task-clock" else value
        if not found:
            fail(f"perf stat counted nothing: {errors[-2000:]}")
        if tasks - set(found):
            fail(f"threads {sorted(tasks - set(found))} of process {self.pid} started after "
                 "perf stat attached to it; their counts would be their parent's")
        return {tid: tuple(c) for tid, c in found.items()}


class ServerCpu:
    """The display server's CPU time, all its threads, as the kernel counts it
    (/proc/PID/task/*/schedstat), over the same span as perf stat's for the program."""

    def __init__(self, pid):
        self.pid = pid
        self.ns = [None, None]

    def _now(self):
        total = 0
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except FileNotFoundError:
                pass  # a thread that ended meanwhile
        return total

    def start(self):
        self.ns[0] = self._now()

    def stop(self):
        self.ns[1] = self._now()


def cpu_span(desk, pid, server_pid, seconds):
    """A second for a new delay to settle and perf stat to attach to PID, then SECONDS of its
    counts and of the display server's CPU (SERVER_PID) over the same span: (PerfStat,
    ServerCpu)."""
    perf = PerfStat(desk, pid)
    time.sleep(1)
    server = ServerCpu(server_pid)
    perf.enable()
    server.start()
    time.sleep(max(0, perf.span[0] + seconds - time.monotonic()))
    server.stop()
    perf.disable()
    return perf, server


def tick_cost(desk, program, arguments, spans, delay, what):
    """Starts PROGRAM, takes the time to its first frame, gives it a delay of DELAY ms (typed into
    its field for 20 ms, as a person would; it starts at 200), and once it has settled takes two
    spans of the same run, one after the other, of SPANS seconds (the first's, the second's).
    The CPU span, as on a person's desktop, where nothing watches the window: the program's CPU
    and context switches (perf stat) and the X server's CPU, while the benchmark asks the server
    nothing and has it make no damage reports. Then the observed span: the figure's ticks and the
    pixels they cover (the server's damage reports), and the requests the program sends the
    server (its RECORD extension), each put with its repaint. What the CPU span counts per tick
    it counts at the tick rate of the observed span: the ticks per second at the same delay in
    the same run, from the observed span's first tick to its last, by the server's clock."""
    run = Run(desk, program, arguments, what)
    try:
        cost = {"first_frame_ms": run.first_frame_ms(), "threads": {}}
        time.sleep(max(0, run.started + 0.5 - time.monotonic()))  # framed and painted
        desk.xdotool("windowactivate", "--sync", str(run.win))
        if delay == 20:
            run.program.key("End", "BackSpace")
        perf, server = cpu_span(desk, run.pid, desk.xvfb.pid, spans[0])

        repaints = Repaints(desk.x, run.win)
        requests = Requests(desk, run.win)
        repaints.watch(time.monotonic() + spans[1])
        requests.stop()
        repaints.watch(time.monotonic() + 0.05)  # the reports of the last requests recorded
        repaints.close()
        threads = perf.threads()
        span = perf.seconds()
        ticks, pixels = repaints_in(repaints.reports, requests.span)
        observed = (requests.span[1] - requests.span[0]) / 1000
        expected = observed * 1000 / delay
        if len(ticks) < max(2, 0.8 * expected) or len(ticks) > 1.05 * expected + 1:
            fail(f"{what} repainted its figure {len(ticks)} times in {observed:.3f} s: its delay "
                 f"is not {delay} ms")
        cost["ticks_per_second"] = 1000 * (len(ticks) - 1) / (ticks[-1] - ticks[0])
        span_ticks = cost["ticks_per_second"] * span
        cpu_ns = switches = 0
        for name, ns, all_switches, preempted in threads.values():
            thread = cost["threads"].setdefault(name, {"waiting_per_tick": 0,
                                                       "preempted_per_tick": 0, "cpu_percent": 0})
            thread["waiting_per_tick"] += (all_switches - preempted) / span_ticks
            thread["preempted_per_tick"] += preempted / span_ticks
            thread["cpu_percent"] += 100 * ns / 1e9 / span
            cpu_ns += ns
            switches += all_switches
        cost["switches_per_tick"] = switches / span_ticks
        cost["cpu_percent"] = 100 * cpu_ns / 1e9 / span
        # The display server's share of the dance beside the program's, and the sum of both.
        cost["server_cpu_percent"] = 100 * (server.ns[1] - server.ns[0]) / 1e9 / span
        cost["machine_cpu_percent"] = cost["cpu_percent"] + cost["server_cpu_percent"]
        cost["pixels_per_tick"] = pixels / len(ticks)
        cost["requests"] = requests_by_repaint(requests.taken, repaints.reports, requests.span)
        cost["requests_per_tick"] = sum(n for (kind, _), n in cost["requests"].items()
                                        if kind == TICK) / len(ticks)
        cost["observed"] = (len(ticks), observed, field_repaints(repaints.reports, requests.span))
        cost["rss_mib"] = run.close()[1]
        return cost
    finally:
        run.kill()


WINDOW_FIGURES = tuple(key for key, _ in WINDOW_NAMES)
THREAD_FIGURES = ("waiting_per_tick", "preempted_per_tick", "cpu_percent")


def tick_rounds(delay, costs, who, rounds):
    """Each figure of each round of COSTS, under its name in ROUNDS ({name: [value of each
    round]}): the whole process's, and each thread's by its name (a thread missing from a round
    counts as 0 there)."""
    prefix = f"window_{delay}ms.{who}"
    for key in WINDOW_FIGURES:
        rounds[f"{prefix}.{key}"] = [c[key] for c in costs]
    for name in sorted({name for c in costs for name in c["threads"]}):
        for key in THREAD_FIGURES:
            rounds[f"{prefix}.thread.{name.replace(' ', '_')}.{key}"] = [
                c["threads"].get(name, {}).get(key, 0) for c in costs]


def report_tick_costs(delay, rounds):
    median = statistics.median
    figure = lambda who, key: median(rounds[f"window_{delay}ms.{who}.{key}"])
    count = len(rounds[f"window_{delay}ms.ours.cpu_percent"])
    print(f"{f'at {delay} ms, the median of {count} rounds':<44} {'ours':>12} "
          f"{'stock window':>12} {'ratio':>8}")
    for key, what in WINDOW_NAMES:
        ours, stock = figure("ours", key), figure("stock", key)
        print(f"{what:<44} {ours:12.2f} {stock:12.2f} {ours / stock:8.2f}")
    print("each thread: switches per tick, waiting + preempted, and CPU % of one core")
    for who in ("ours", "stock"):
        threads = f"window_{delay}ms.{who}.thread."
        for name in sorted({k[len(threads):].rsplit(".", 1)[0] for k in rounds
                            if k.startswith(threads)}):
            at = lambda key: figure(who, f"thread.{name}.{key}")
            print(f"  {who:<6} {name.replace('_', ' '):<28} {at('waiting_per_tick'):6.2f} + "
                  f"{at('preempted_per_tick'):5.2f} {at('cpu_percent'):7.2f} %")


def write_requests(path, ticks, names):
    """Each program's requests at each delay, as the observed spans of TICKS ({(delay, ours):
    [tick_cost's]}) recorded them, summed over the rounds, by name (NAMES, request_names'): per
    tick those that went with the figure's repaints, per second the others."""
    lines = ["The requests each program sent the X server in the observed spans (the server's "
             "RECORD extension), summed over the rounds,",
             "by what they went with: per tick those with the figure's repaint of a tick, per "
             "second the others.", ""]
    for (delay, ours), costs in ticks.items():
        if not costs:
            continue
        counts = collections.Counter()
        for cost in costs:
            counts.update(cost["requests"])
        count, seconds, field = (sum(c["observed"][i] for c in costs) for i in range(3))
        lines.append(f"at {delay} ms, {'ours' if ours else 'the stock window'}: {len(costs)} "
                     f"rounds, {count} ticks and {field} repaints below the figure alone in "
                     f"{seconds:.1f} s")
        for kind, per, unit in ((TICK, count, "per tick"), (FIELD, seconds, "per second"),
                                (NONE, seconds, "per second")):
            these = {key: n for (k, key), n in counts.items() if k == kind}
            if these:
                lines.append(f"  with {kind}, {unit}: {sum(these.values()) / per:.2f}")
                for key, n in sorted(these.items(), key=lambda item: (-item[1], item[0])):
                    lines.append(f"    {n / per:8.2f}  {request_name(names, *key)}")
        lines.append("")
    with open(path, "w") as f:
        f.write("\n".join(lines))


def measure(desk, options):
    """Every round's figures: {name: [value of each round]}, the name saying what and the unit."""
    first_frame, closes, rss = [], {True: [], False: []}, {True: [], False: []}
    for round in range(options.rounds):
        for turn in range(2):
            ours = (round + turn) % 2 == 0
            run = Run(desk, options.ours if ours else options.bare,
                      what="ours" if ours else "the bare window")
            try:
                if ours:
                    first_frame.append(run.first_frame_ms())
                time.sleep(max(0, run.started + LIFETIME - time.monotonic()))
                ms, mib = run.close()
            finally:
                run.kill()
            closes[ours].append(ms)
            rss[ours].append(mib)
        print(f"\rdesktop_bench: round {round + 1} of {options.rounds}", end="", file=sys.stderr,
              flush=True)
    print(file=sys.stderr)

    signals = []
    for _ in range(options.rounds):
        run = Run(desk, options.ours)
        try:
            run.first_frame_ms()
            time.sleep(max(0, run.started + LIFETIME - time.monotonic()))
            signals.append(run.terminate())
        finally:
            run.kill()

    resizes = []
    if options.resizes > 0:
        run = Run(desk, options.ours)
        try:
            run.first_frame_ms()
            time.sleep(0.5)  # framed and settled
            resizes = resize_repaints(desk, run.win, options.resizes)
            run.close()
        finally:
            run.kill()

    # Each round takes both delays, each of the two programs in turn, the one to go first
    # changing from round to round.
    names = request_names(desk.x.display)
    ticks = {(delay, ours): [] for delay in TICK_DELAYS for ours in (True, False)}
    spans = (options.tick_seconds, options.observed_seconds)
    for round in range(options.tick_rounds):
        for delay in TICK_DELAYS:
            for turn in range(2):
                ours = (round + turn) % 2 == 0
                ticks[delay, ours].append(
                    tick_cost(desk, options.ours, (), spans, delay, "ours") if ours
                    else tick_cost(desk, options.bare, ("--dance",), spans, delay,
                                   "the stock window"))
            o, s = ticks[delay, True][-1], ticks[delay, False][-1]
            print(f"desktop_bench: tick round {round + 1} of {options.tick_rounds} at {delay} ms: "
                  "CPU %, switches and requests per tick, first frame ms: "
                  f"ours {o['cpu_percent']:.2f}, {o['switches_per_tick']:.2f}, "
                  f"{o['requests_per_tick']:.2f}, {o['first_frame_ms']:.0f}, with the X server "
                  f"{o['machine_cpu_percent']:.2f}; the stock window {s['cpu_percent']:.2f}, "
                  f"{s['switches_per_tick']:.2f}, {s['requests_per_tick']:.2f}, "
                  f"{s['first_frame_ms']:.0f}, with the X server {s['machine_cpu_percent']:.2f} "
                  f"(load average {load_average()})", file=sys.stderr, flush=True)
    if options.tick_rounds:
        write_requests(os.path.join(options.artefacts, "requests.txt"), ticks, names)

    median = statistics.median
    rounds = {"rss_mib.ours": rss[True], "rss_mib.bare_qt": rss[False],
              "first_frame_ms.ours": first_frame,
              "close_to_exit_ms.ours": closes[True],
              "close_to_exit_ms.bare_qt": closes[False],
              "signal_to_exit_ms.ours": signals}
    for what, sample, unit in (("peak RSS, ours", rss[True], "MiB"),
                               ("peak RSS, bare Qt window", rss[False], "MiB"),
                               ("start to first frame, ours", first_frame, "ms"),
                               ("close to exit, ours", closes[True], "ms"),
                               ("close to exit, bare Qt", closes[False], "ms"),
                               ("SIGTERM to exit, ours", signals, "ms")):
        print(f"{what:<28} median {median(sample):8.2f} {unit:<4} min {min(sample):8.2f}  "
              f"max {max(sample):8.2f}  ({len(sample)} runs)")
    if resizes:
        rounds["resize_repaint_ms.ours"] = resizes
        p95 = statistics.quantiles(resizes, n=20, method="inclusive")[-1]
        print(f"{'resize to repaint, ours':<28} median {median(resizes):8.2f} ms   p95 {p95:8.2f}"
              f"  max {max(resizes):8.2f}  ({len(resizes)} resizes)")
    for delay in TICK_DELAYS:
        if ticks[delay, True]:
            tick_rounds(delay, ticks[delay, True], "ours", rounds)
            tick_rounds(delay, ticks[delay, False], "stock", rounds)
            report_tick_costs(delay, rounds)
    return rounds


# The Wayland round's figures of each program at each delay, and the table's words for them.
WAYLAND_NAMES = (("cpu_percent", "CPU, % of one core, all threads"),
                 ("compositor_cpu_percent", "compositor's CPU for it, %"),
                 ("machine_cpu_percent", "program + compositor, CPU %"),
                 ("switches_per_tick", "context switches per tick, at the delay's rate"),
                 ("updates_per_second", "window updates per second (observed span)"))


def session_bus(desk):
    """Starts a session bus of the benchmark's own (the desktop tests run in dbus-run-session's),
    for GNOME Shell and for this process's GIO to ask the shell over, in a process group of its
    own with what it starts; returns its address."""
    if not shutil.which("dbus-daemon"):
        fail("dbus-daemon is missing (Debian package dbus-daemon); scripts/deps installs it")
    read_end, write_end = os.pipe()
    try:
        with open(os.path.join(desk.artefacts, "session-bus.log"), "wb") as out:
            desk.processes.start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                  f"--print-address={write_end}"], pass_fds=(write_end,),
                                 group=True, stdout=out, stderr=subprocess.STDOUT)
        os.close(write_end)
        write_end = -1
        address = desktop.line_from(read_end, 10)
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)
    if not address.endswith(b"\n"):
        fail("the session bus gave no address within 10 s")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = desk.environment["DBUS_SESSION_BUS_ADDRESS"] = \
        address.decode().strip()


def wayland_cost(shell, desk, program, arguments, spans, delay, what, bus):
    """Starts PROGRAM under GNOME Shell (its Wayland platform; BUS the session bus the programs
    see under X, if any), once the shell shows its window has it activated, types DELAY into its
    field for 20 ms through the shell's keyboard, and once it has settled takes the two spans of
    SPANS seconds, as tick_cost does. The CPU span: the program's CPU and switches (perf stat), and the
    compositor's CPU, all the shell's threads (/proc/PID/task/*/schedstat), while the benchmark
    asks the shell nothing. Then the observed span: how often the shell is told that the window
    changed (a handler, in the shell, of its window actor's "damaged"), each of its ticks and the
    field's caret's blinks between them. Nothing here tells the figure's ticks from the caret's,
    so the switches per tick are counted at the delay's own rate, 1000 / DELAY ticks a second."""
    run = Started(desk, program, arguments, what, {
        "WAYLAND_DISPLAY": shell.socket, "DISPLAY": None, "QT_QPA_PLATFORM": "wayland",
        "DBUS_SESSION_BUS_ADDRESS": bus}, xcb=False)
    try:
        window = lambda body: shell.eval("const GLib = imports.gi.GLib; " +
                                         shell.windows([run.pid], body))
        if not desktop.wait(lambda: window("return w.get_compositor_private() !== null;") == [True],
                            10, 0.05):
            fail(f"GNOME Shell shows no window of {what} (process {run.pid}) within 10 s")
        time.sleep(0.5)  # painted
        if not desktop.wait(lambda: window("w.activate(global.get_current_time()); "
                                           "return w.has_focus();") == [True], 5, 0.1):
            fail(f"GNOME Shell does not give the window of {what} the focus")
        if delay == 20:
            shell.press("End", "BackSpace")
        perf, compositor = cpu_span(desk, run.pid, shell.process.pid, spans[0])

        window("""const actor = w.get_compositor_private(), updates = [0, GLib.get_monotonic_time()];
updates.push(actor.connect("damaged", () => ++updates[0]));
globalThis.quolteraUpdates = updates;
return true;""")
        time.sleep(spans[1])
        (count, us), = window("""const updates = globalThis.quolteraUpdates;
w.get_compositor_private().disconnect(updates[2]);
return [updates[0], GLib.get_monotonic_time() - updates[1]];""")
        observed = us / 1e6
        expected = observed * 1000 / delay
        # The caret blinks twice a second; a blink that falls into a tick's frame is not counted.
        if count < 0.8 * expected or count > 1.05 * expected + 3 * observed + 1:
            fail(f"the window of {what} changed {count} times in {observed:.3f} s: its delay is "
                 f"not {delay} ms")
        threads = perf.threads()
        span = perf.seconds()
        cpu_ns = sum(ns for _, ns, _, _ in threads.values())
        switches = sum(all_switches for _, _, all_switches, _ in threads.values())
        cost = {"cpu_percent": 100 * cpu_ns / 1e9 / span,
                "compositor_cpu_percent": 100 * (compositor.ns[1] - compositor.ns[0]) / 1e9 / span,
                "switches_per_tick": switches / (span * 1000 / delay),
                "updates_per_second": count / observed}
        cost["machine_cpu_percent"] = cost["cpu_percent"] + cost["compositor_cpu_percent"]
        shell.act("close", (run.pid,))  # as the title bar's close button that Qt draws there asks
        run.wait_end(5)
        return cost
    finally:
        run.kill()


def measure_wayland(options):
    """The Wayland round: both programs in interleaved rounds at both delays (wayland_cost) under
    GNOME Shell, headless, on a desk of its own; {name: [value of each round]}."""
    desk = desktop.Desk(options.ours, os.path.join(options.artefacts, "wayland"), wm="none")
    # The programs see the session bus they see under X, if any: not the shell's.
    bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    costs = {(delay, ours): [] for delay in TICK_DELAYS for ours in (True, False)}
    spans = (options.tick_seconds, options.observed_seconds)
    try:
        session_bus(desk)
        shell = GnomeShell(desk)
        # The shell's bus ends before this process does, which would otherwise end it too.
        shell.bus.set_exit_on_close(False)
        shell.show_desktop()
        shell.keyboard()
        for round in range(options.wayland_rounds):
            for delay in TICK_DELAYS:
                for turn in range(2):
                    ours = (round + turn) % 2 == 0
                    costs[delay, ours].append(wayland_cost(
                        shell, desk, options.ours if ours else options.bare,
                        () if ours else ("--dance",), spans, delay,
                        "ours" if ours else "the stock window", bus))
                o, s = costs[delay, True][-1], costs[delay, False][-1]
                print(f"desktop_bench: Wayland round {round + 1} of {options.wayland_rounds} at "
                      f"{delay} ms: CPU % with the compositor's: ours {o['cpu_percent']:.2f} + "
                      f"{o['compositor_cpu_percent']:.2f}, the stock window "
                      f"{s['cpu_percent']:.2f} + {s['compositor_cpu_percent']:.2f} (load average "
                      f"{load_average()})", file=sys.stderr, flush=True)
    finally:
        desk.close()
        if bus is None:
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus
    rounds = {}
    for delay in TICK_DELAYS:
        for who, ours in (("ours", True), ("stock", False)):
            for key, _ in WAYLAND_NAMES:
                rounds[f"wayland_{delay}ms.{who}.{key}"] = [c[key] for c in costs[delay, ours]]
        figure = lambda who, key: statistics.median(rounds[f"wayland_{delay}ms.{who}.{key}"])
        print(f"{f'under GNOME Shell at {delay} ms, median of {options.wayland_rounds}':<48} "
              f"{'ours':>8} {'stock window':>12} {'ratio':>6}")
        for key, what in WAYLAND_NAMES:
            ours, stock = figure("ours", key), figure("stock", key)
            print(f"{what:<48} {ours:8.2f} {stock:12.2f} {ours / stock:6.2f}")
    return rounds


def benchmark_json(rounds):
    """ROUNDS in Google Benchmark's JSON shape, so that its compare.py (Debian package
    libbenchmark-tools) tells whether two commits' runs differ: each figure a benchmark of its
    own, each round a repetition, with the mean, the median and the standard deviation over them
    as Google Benchmark adds them. A figure's value is given as its real and its CPU time, in the
    unit its name says (ms, MiB, per cent, switches per tick); compare.py compares those two."""
    context = {"date": time.strftime("%Y-%m-%dT%H:%M:%S%z"), "host_name": os.uname().nodename,
               "executable": "desktop_bench.py", "num_cpus": os.cpu_count(),
               "mhz_per_cpu": 0, "cpu_scaling_enabled": False, "caches": [],
               "load_avg": [float(v) for v in load_average().split()],
               "library_build_type": "release"}
    benchmarks = []
    for family, (name, values) in enumerate(rounds.items()):
        entry = {"name": name, "family_index": family, "per_family_instance_index": 0,
                 "run_name": name, "repetitions": len(values), "threads": 1, "time_unit": "ms"}
        for index, value in enumerate(values):
            benchmarks.append(dict(entry, run_type="iteration", repetition_index=index,
                                   iterations=1, real_time=value, cpu_time=value))
        for statistic, reckon in (("mean", statistics.mean), ("median", statistics.median),
                                  ("stddev", statistics.stdev)):
            value = reckon(values) if len(values) > 1 or statistic != "stddev" else 0
            benchmarks.append(dict(entry, name=f"{name}_{statistic}", run_type="aggregate",
                                   aggregate_name=statistic, aggregate_unit="time",
                                   iterations=len(values), real_time=value, cpu_time=value))
    return {"context": context, "benchmarks": benchmarks}


def main(arguments):
    def count(text):
        value = int(text)
        if value < 0:
            raise ValueError(text)
        return value

    parser = argparse.ArgumentParser(prog="desktop_bench.py", description=__doc__.split("\n")[0])
    parser.add_argument("--ours", required=True, help="the program")
    parser.add_argument("--bare", required=True, help="the bare Qt window (bench/bare_window)")
    parser.add_argument("--rounds", type=count, default=5)
    parser.add_argument("--resizes", type=count, default=300)
    parser.add_argument("--tick-rounds", type=count, default=7)
    parser.add_argument("--tick-seconds", type=count, default=6,
                        help="the CPU span of each tick round's run")
    parser.add_argument("--observed-seconds", type=count, default=3,
                        help="the observed span after it")
    parser.add_argument("--wayland-rounds", type=count, default=0,
                        help="rounds of both programs under GNOME Shell (Wayland) too")
    parser.add_argument("--json", help="where every round's figures go (Google Benchmark's JSON)")
    parser.add_argument("--artefacts", default=os.path.join(here, "build", "bench", "desktop"),
                        help="where the screen's and the programs' logs go")
    options = parser.parse_args(arguments)
    if options.rounds < 1 or options.tick_seconds < 1 or options.observed_seconds < 1:
        parser.error("--rounds, --tick-seconds and --observed-seconds take 1 at least")
    if not shutil.which("perf"):
        sys.exit("desktop_bench.py: perf is missing (Debian package linux-perf); scripts/deps "
                 "installs it")

    def interrupted(number, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    options.ours = os.path.abspath(options.ours)
    options.bare = os.path.abspath(options.bare)
    rounds, failed = {}, None
    desk = desktop.Desk(options.ours, options.artefacts)
    try:
        desk.start_screen()
        rounds = measure(desk, options)
    except DeskError as e:
        failed = e
    finally:
        desk.close()
    if failed is None and options.wayland_rounds:
        try:
            rounds.update(measure_wayland(options))
        except DeskError as e:
            failed = f"under GNOME Shell: {e}"
    if options.json and rounds:
        with open(options.json, "w") as f:
            json.dump(benchmark_json(rounds), f, indent=2)
            f.write("\n")
    if failed is not None:
        sys.exit(f"desktop_bench.py: {failed}")


if __name__ == "__main__":
    main(sys.argv[1:])
