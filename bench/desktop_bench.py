#!/usr/bin/python3
"""The real program measured from outside, as the X server and the window manager see it, beside
a bare Qt window with one label measured the same way, on a private X screen with openbox that
the desktop tests' helper (tests/desktop/desk.py) starts, asked over its connection:

    desktop_bench.py --ours PROGRAM --bare PROGRAM [--rounds N] [--resizes N]
                     [--tick-rounds N] [--tick-seconds S] [--json FILE] [--artefacts DIR]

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
becomes "20"); it settles for a second, and is then watched for S seconds: the CPU time and the
context switches of each of its threads, those where it waited and those where it was preempted,
counted by the kernel (perf stat), and its ticks, counted as the repaints of the figure's area
that the X server reports, with the pixels those reports cover; beside it the X server's own CPU
time over the same span (/proc/PID/task/*/schedstat: the server also serves the window manager and
this benchmark's damage reports, alike for both programs), and the sum of the two; its peak
resident memory is taken at its close. The medians go to the table; every round's figures go to
the JSON file, in Google Benchmark's shape (benchmark_json), so that its compare.py compares two
commits' runs, and bench/report.py takes their medians."""

import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time

import numpy
import psutil
from Xlib import X

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(here, "tests", "desktop"))
import desk as desktop  # noqa: E402
from desk import Damage, DeskError, fail  # noqa: E402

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


class Run:
    """One program started on the desk (desk.Program), its window found by its process id as soon
    as the window manager lists it, and its end waited for on a pidfd and reaped with wait4."""

    def __init__(self, desk, program, arguments=(), what="ours"):
        self.desk = desk
        self.what = what
        self.started = time.monotonic()
        self.program = desktop.Program(desk, arguments=arguments, wait_window=False,
                                       program=program)
        self.pid = self.program.pid
        self.pidfd = os.pidfd_open(self.pid)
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

    def close(self):
        """Through the window manager, as its close button does: (ms to the end, peak RSS MiB)."""
        asked = time.monotonic()
        self.desk.x.close_window(self.win)
        at, rss = self.wait_end(5)
        return 1000 * (at - asked), rss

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


class FigureRepaints:
    """The figure's repaints, one per tick: a repaint's damage reports come within a few
    milliseconds of each other by the server's clock, ticks 20 ms apart. The field's blinking
    cursor lies below the figure's area, in ours as in the bare window's twin."""

    def __init__(self, x, wid):
        self.damage = Damage(x, wid)
        self.count = 0
        self.last = 0
        self.pixels = 0  # of the counted reports: what the program sent the server to show

    def watch(self, until, count):
        """Takes the reports until UNTIL (time.monotonic()); with COUNT off they only drain."""
        while (left := until - time.monotonic()) > 0:
            for event in self.damage.events(left)[1]:
                if not self.damage.is_damage(event) or event.area.y >= desktop.FIGURE_BOTTOM:
                    continue
                if count and (self.count == 0 or event.timestamp - self.last >= 5):
                    self.count += 1
                if count:
                    self.pixels += event.area.width * event.area.height
                self.last = event.timestamp

    def close(self):
        self.damage.close()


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


def whole_machine(cost, server, span, pixels, ticks):
    """The display server's share of the dance beside the program's: its CPU, the sum of both,
    and the pixels the server was sent for the figure per tick (its damage reports' area)."""
    cost["server_cpu_percent"] = 100 * (server.ns[1] - server.ns[0]) / 1e9 / span
    cost["machine_cpu_percent"] = cost["cpu_percent"] + cost["server_cpu_percent"]
    cost["pixels_per_tick"] = pixels / ticks


def tick_cost(desk, program, arguments, seconds, delay, what):
    """Starts PROGRAM, takes the time to its first frame, gives it a delay of DELAY ms (typed into
    its field for 20 ms, as a person would; it starts at 200), and watches it for SECONDS."""
    run = Run(desk, program, arguments, what)
    try:
        cost = {"first_frame_ms": run.first_frame_ms(), "threads": {}}
        time.sleep(max(0, run.started + 0.5 - time.monotonic()))  # framed and painted
        desk.xdotool("windowactivate", "--sync", str(run.win))
        if delay == 20:
            run.program.key("End", "BackSpace")
        repaints = FigureRepaints(desk.x, run.win)
        perf = PerfStat(desk, run.pid)
        repaints.watch(time.monotonic() + 1, False)  # the new delay settles; perf attaches
        server = ServerCpu(desk.xvfb.pid)
        perf.enable()
        server.start()
        repaints.watch(perf.span[0] + seconds, True)
        server.stop()
        perf.disable()
        repaints.close()
        threads = perf.threads()
        span = perf.seconds()
        ticks = repaints.count
        expected = span * 1000 / delay
        if ticks < 0.8 * expected or ticks > 1.05 * expected + 1:
            fail(f"{what} repainted its figure {ticks} times in {span:.3f} s: its delay is not "
                 f"{delay} ms")
        cpu_ns = switches = 0
        for name, ns, all_switches, preempted in threads.values():
            thread = cost["threads"].setdefault(name, {"waiting_per_tick": 0,
                                                       "preempted_per_tick": 0, "cpu_percent": 0})
            thread["waiting_per_tick"] += (all_switches - preempted) / ticks
            thread["preempted_per_tick"] += preempted / ticks
            thread["cpu_percent"] += 100 * ns / 1e9 / span
            cpu_ns += ns
            switches += all_switches
        cost["switches_per_tick"] = switches / ticks
        cost["cpu_percent"] = 100 * cpu_ns / 1e9 / span
        whole_machine(cost, server, span, repaints.pixels, ticks)
        cost["rss_mib"] = run.close()[1]
        return cost
    finally:
        run.kill()


WINDOW_FIGURES = ("cpu_percent", "switches_per_tick", "rss_mib", "first_frame_ms",
                  "server_cpu_percent", "machine_cpu_percent", "pixels_per_tick")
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
    for key, what in (("cpu_percent", "CPU, % of one core, all threads"),
                      ("switches_per_tick", "context switches per tick, all threads"),
                      ("rss_mib", "peak RSS, MiB"),
                      ("first_frame_ms", "start to first frame, ms"),
                      ("server_cpu_percent", "X server's CPU for it, %"),
                      ("machine_cpu_percent", "program + X server, CPU %"),
                      ("pixels_per_tick", "pixels sent per tick")):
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
    ticks = {(delay, ours): [] for delay in TICK_DELAYS for ours in (True, False)}
    for round in range(options.tick_rounds):
        for delay in TICK_DELAYS:
            for turn in range(2):
                ours = (round + turn) % 2 == 0
                ticks[delay, ours].append(
                    tick_cost(desk, options.ours, (), options.tick_seconds, delay, "ours") if ours
                    else tick_cost(desk, options.bare, ("--dance",), options.tick_seconds, delay,
                                   "the stock window"))
            o, s = ticks[delay, True][-1], ticks[delay, False][-1]
            print(f"desktop_bench: tick round {round + 1} of {options.tick_rounds} at {delay} ms: "
                  "CPU %, switches per tick, first frame ms: "
                  f"ours {o['cpu_percent']:.2f}, {o['switches_per_tick']:.2f}, "
                  f"{o['first_frame_ms']:.0f}, with the X server {o['machine_cpu_percent']:.2f}; "
                  f"the stock window {s['cpu_percent']:.2f}, {s['switches_per_tick']:.2f}, "
                  f"{s['first_frame_ms']:.0f}, with the X server {s['machine_cpu_percent']:.2f} "
                  f"(load average {load_average()})", file=sys.stderr, flush=True)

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
    parser.add_argument("--tick-seconds", type=count, default=6)
    parser.add_argument("--json", help="where every round's figures go (Google Benchmark's JSON)")
    parser.add_argument("--artefacts", default=os.path.join(here, "build", "bench", "desktop"),
                        help="where the screen's and the programs' logs go")
    options = parser.parse_args(arguments)
    if options.rounds < 1 or options.tick_seconds < 1:
        parser.error("--rounds and --tick-seconds take 1 at least")
    if not shutil.which("perf"):
        sys.exit("desktop_bench.py: perf is missing (Debian package linux-perf); scripts/deps "
                 "installs it")

    def interrupted(number, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    desk = desktop.Desk(os.path.abspath(options.ours), options.artefacts)
    options.bare = os.path.abspath(options.bare)
    try:
        desk.start_screen()
        rounds = measure(desk, options)
    except DeskError as e:
        sys.exit(f"desktop_bench.py: {e}")
    finally:
        desk.close()
    if options.json:
        with open(options.json, "w") as f:
            json.dump(benchmark_json(rounds), f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1:])
