#!/usr/bin/python3
"""Merges the benchmarks' figures into one JSON file, prints them as a table beside the goals,
and plots the period-error distributions of the three tick sources.

The tick's goal is set against the design's own floor: a bare sleep whose tick the class
library's hand-off gives to the GUI thread, where the same handler runs ("floor + hand-off +
handler", measured at 20 ms; at 200 ms the bare sleep there plus the hand-off's cost at 20 ms,
which does not depend on the delay). The whole program's context switches and CPU per tick are
set against a stock Qt window doing the same dance.

Each part is Google Benchmark's JSON: of timer_bench and rescale_bench, whose statistics over
the repetitions are taken as they are and whose repetitions are the period errors plotted, or of
desktop_bench.py, each figure a benchmark of its own named as the figure, whose median over the
rounds is taken. Its round under GNOME Shell (Wayland), when it took one, is shown as it is, with
no goal.

usage: report.py OUT_DIR PART.json...
Writes OUT_DIR/latest.json, OUT_DIR/period_error.png and the tables in Markdown,
OUT_DIR/summary.md.
"""

import json
import sys
from pathlib import Path

DELAYS = ("20", "200")
SOURCES = ("ours", "qtimer", "floor")
TICK_FIGURES = ("median_us", "p95_us", "p99_us", "max_us", "early")
WINDOW_FIGURES = ("cpu_percent", "switches_per_tick", "rss_mib", "first_frame_ms",
                  "server_cpu_percent", "machine_cpu_percent", "pixels_per_tick",
                  "requests_per_tick", "ticks_per_second")
WAYLAND_FIGURES = ("cpu_percent", "compositor_cpu_percent", "machine_cpu_percent",
                   "switches_per_tick", "updates_per_second")

KEYS = (
    [f"tick.{d}.{s}.{f}" for d in DELAYS for s in SOURCES for f in TICK_FIGURES]
    + [f"cpu_percent.{c}.{s}" for c in ("20", "200", "disabled") for s in ("ours", "qtimer")]
    + [
        "idle_wakeups_10s",
        "rss_mib.ours",
        "rss_mib.bare_qt",
        "first_frame_ms.ours",
        "close_to_exit_ms.ours",
        "close_to_exit_ms.bare_qt",
        "signal_to_exit_ms.ours",
        "rescale_us.median",
        "resize_repaint_ms.ours",
    ]
    + [f"window_{d}ms.{w}.{f}" for d in DELAYS for w in ("ours", "stock")
       for f in WINDOW_FIGURES]
)
# The round under GNOME Shell, which desktop_bench.py takes when asked (--wayland-rounds): all of
# these or none.
WAYLAND_KEYS = [f"wayland_{d}ms.{w}.{f}" for d in DELAYS for w in ("ours", "stock")
                for f in WAYLAND_FIGURES]


# Shown beside the figures, not among them: the floor of a timer that hands its ticks over, and
# each thread's share of a tick in the whole program and in the stock window.
BESIDE = [f"tick.20.handoff.{f}" for f in TICK_FIGURES] + ["cpu_percent.20.handoff"]
THREAD_FIGURES = ("waiting_per_tick", "preempted_per_tick", "cpu_percent")


def is_beside(key):
    parts = key.split(".")
    return key in BESIDE or (len(parts) == 5 and parts[0] in ("window_20ms", "window_200ms")
                             and parts[1] in ("ours", "stock") and parts[2] == "thread"
                             and parts[4] in THREAD_FIGURES)


def threads(beside, who, delay="20"):
    """{thread name: {figure: value}} of ours or the stock window."""
    found = {}
    for key, value in beside.items():
        parts = key.split(".")
        if key.startswith(f"window_{delay}ms.{who}.thread."):
            found.setdefault(parts[3].replace("_", " "), {})[parts[4]] = value
    return found


def goals(f, beside):
    """Each goal as (what, figure as text, bound as text, met)."""
    rows = []
    handoff = beside.get("tick.20.handoff.median_us")
    for d in DELAYS:
        ours, peer, floor = (f[f"tick.{d}.{s}.median_us"] for s in SOURCES)
        if handoff is None:
            sys.exit("report.py: the tick's goal needs the floor + hand-off + handler at 20 ms")
        if d == "20":
            design_floor, how = handoff, f"floor + hand-off + handler {handoff:.0f}"
        else:
            cost = handoff - f["tick.20.floor.median_us"]
            design_floor, how = floor + cost, f"floor {floor:.0f} + hand-off and handler {cost:.0f}"
        bound = min(design_floor + 50, 0.5 * peer)
        rows.append((f"tick median at {d} ms", f"{ours:.0f} us",
                     f"<= {bound:.0f} us ({how}, + 50; peer {peer:.0f} x 0.5)", ours <= bound))
        ours95, peer95 = f[f"tick.{d}.ours.p95_us"], f[f"tick.{d}.qtimer.p95_us"]
        rows.append((f"tick p95 at {d} ms", f"{ours95:.0f} us",
                     f"<= {0.6 * peer95:.0f} us (peer {peer95:.0f} x 0.6)", ours95 <= 0.6 * peer95))
        early = f[f"tick.{d}.ours.early"]
        rows.append((f"periods shorter than {d} ms", f"{early:.0f}", "0", early == 0))
        cpu, cpu_peer = f[f"cpu_percent.{d}.ours"], f[f"cpu_percent.{d}.qtimer"]
        rows.append((f"CPU at {d} ms", f"{cpu:.2f} %", f"<= {1.1 * cpu_peer:.2f} % (peer x 1.1)",
                     cpu <= 1.1 * cpu_peer))
    wake = f["idle_wakeups_10s"]
    rows.append(("wake-ups of a disabled timer in 10 s", f"{wake:.0f}", "0", wake == 0))
    rss, rss_bare = f["rss_mib.ours"], f["rss_mib.bare_qt"]
    rows.append(("peak RSS", f"{rss:.1f} MiB", f"<= {1.1 * rss_bare:.1f} MiB (bare x 1.1)",
                 rss <= 1.1 * rss_bare))
    close, close_bare = f["close_to_exit_ms.ours"], f["close_to_exit_ms.bare_qt"]
    bound = min(25, 1.2 * close_bare)
    rows.append(("close to exit", f"{close:.1f} ms",
                 f"<= {bound:.1f} ms (bare {close_bare:.1f} x 1.2, at most 25)", close <= bound))
    signal = f["signal_to_exit_ms.ours"]
    rows.append(("SIGTERM to exit", f"{signal:.1f} ms", "<= 100 ms", signal <= 100))
    rescale = f["rescale_us.median"]
    rows.append(("rescale handler, median", f"{rescale:.0f} us", "<= 200 us", rescale <= 200))
    repaint = f["resize_repaint_ms.ours"]
    rows.append(("resize to repaint, median", f"{repaint:.1f} ms", "<= 6 ms", repaint <= 6))
    # The whole program beside the stock window, as a person would pick between them.
    for d, cpu_ratio, machine_ratio in (("20", 0.75, 0.7), ("200", 0.9, 0.9)):
        w = lambda who, x: f[f"window_{d}ms.{who}.{x}"]
        cpu, stock_cpu = w("ours", "cpu_percent"), w("stock", "cpu_percent")
        rows.append((f"the program's CPU at {d} ms", f"{cpu:.2f} %",
                     f"<= {cpu_ratio * stock_cpu:.2f} % (stock window {stock_cpu:.2f} x {cpu_ratio:g})",
                     cpu <= cpu_ratio * stock_cpu))
        # What the dance costs the whole machine: the program and the X server that shows it.
        machine, stock_machine = w("ours", "machine_cpu_percent"), w("stock", "machine_cpu_percent")
        rows.append((f"program + X server CPU at {d} ms", f"{machine:.2f} %",
                     f"<= {machine_ratio * stock_machine:.2f} % (stock window's {stock_machine:.2f}"
                     f" x {machine_ratio:g})", machine <= machine_ratio * stock_machine))
        switches, stock = w("ours", "switches_per_tick"), w("stock", "switches_per_tick")
        rows.append((f"the program's context switches per tick at {d} ms", f"{switches:.2f}",
                     f"<= {stock + 2:.2f} (stock window {stock:.2f} + 2)", switches <= stock + 2))
        rss, stock_rss = w("ours", "rss_mib"), w("stock", "rss_mib")
        rows.append((f"the program's peak RSS at {d} ms", f"{rss:.1f} MiB",
                     f"<= {1.05 * stock_rss:.1f} MiB (stock window {stock_rss:.1f} x 1.05)",
                     rss <= 1.05 * stock_rss))
        first, stock_first = w("ours", "first_frame_ms"), w("stock", "first_frame_ms")
        rows.append((f"start to first frame, rounds at {d} ms", f"{first:.0f} ms",
                     f"<= {stock_first:.0f} ms (stock window)", first <= stock_first))
    return rows


WINDOW_NAMES = (("cpu_percent", "CPU, % of one core, all threads"),
                ("switches_per_tick", "context switches per tick, all threads"),
                ("rss_mib", "peak RSS, MiB"),
                ("first_frame_ms", "start to first frame, ms"),
                ("server_cpu_percent", "X server's CPU for it, %"),
                ("machine_cpu_percent", "program + X server, CPU %"),
                ("pixels_per_tick", "pixels sent per tick"),
                ("requests_per_tick", "requests sent per tick"),
                ("ticks_per_second", "ticks per second"))
# Under GNOME Shell no X server sees the ticks: the switches per tick are at the delay's rate, and
# the window's updates are its ticks with the caret's blinks between them.
WAYLAND_NAMES = (("cpu_percent", "CPU, % of one core, all threads"),
                 ("compositor_cpu_percent", "compositor's CPU for it, %"),
                 ("machine_cpu_percent", "program + compositor, CPU %"),
                 ("switches_per_tick", "context switches per tick at the delay's rate"),
                 ("updates_per_second", "window updates per second"))


def print_table(f, beside):
    print("Tick precision: period minus delay, us (early: periods shorter than the delay)")
    print(f"{'delay':>6} {'source':<8} {'median':>8} {'p95':>8} {'p99':>8} {'max':>8} {'early':>6}")
    for d in DELAYS:
        for s in SOURCES:
            v = [f[f"tick.{d}.{s}.{x}"] for x in TICK_FIGURES]
            print(f"{d + ' ms':>6} {s:<8} {v[0]:8.0f} {v[1]:8.0f} {v[2]:8.0f} {v[3]:8.0f} {v[4]:6.0f}")
        if f"tick.{d}.handoff.median_us" in beside:
            v = [beside[f"tick.{d}.handoff.{x}"] for x in TICK_FIGURES]
            print(f"{d + ' ms':>6} {'handoff':<8} {v[0]:8.0f} {v[1]:8.0f} {v[2]:8.0f} {v[3]:8.0f} {v[4]:6.0f}"
                  "   (floor + hand-off to the GUI thread + the same handler)")
    print()
    print(f"{'CPU, % of one core':<22} {'ours':>8} {'qtimer':>8}")
    for c in ("20", "200", "disabled"):
        label = "timer off" if c == "disabled" else f"at {c} ms"
        print(f"{label:<22} {f[f'cpu_percent.{c}.ours']:8.2f} {f[f'cpu_percent.{c}.qtimer']:8.2f}")
    if "cpu_percent.20.handoff" in beside:
        print(f"floor + hand-off + handler at 20 ms: {beside['cpu_percent.20.handoff']:.2f}")
    print()
    print_beside(f, "The whole program beside a stock Qt window, median of the rounds", "window",
                 WINDOW_NAMES, 40)
    if WAYLAND_KEYS[0] in f:
        print_beside(f, "Both under GNOME Shell (Wayland), median of the rounds", "wayland",
                     WAYLAND_NAMES, 56)
    print(f"{'goal':<48} {'figure':>10}  {'bound':<60} result")
    for what, figure, bound, met in goals(f, beside):
        print(f"{what:<48} {figure:>10}  {bound:<60} {'met' if met else 'MISSED'}")


def benchmark_name(run):
    """A run's name without what Google Benchmark appends: "tick/20ms/ours", "idle"."""
    return run["run_name"].split("/iterations:")[0]


def from_benchmark(doc, errors):
    """The figures of Google Benchmark's JSON under our names; the period errors of its
    repetitions go into errors, as {(delay, source): [us]}."""
    figures = {}
    aggregates = {}
    for run in doc["benchmarks"]:
        if "error_occurred" in run and run["error_occurred"]:
            sys.exit(f"report.py: {run['name']}: {run.get('error_message', 'failed')}")
        name = benchmark_name(run)
        if run["run_type"] == "aggregate":
            aggregates[(name, run["aggregate_name"])] = run
        elif name.startswith("tick/"):
            _, delay, source = name.split("/")
            errors.setdefault((delay.removesuffix("ms"), source), []).append(run["error_us"])
        elif name == "idle":
            figures["idle_wakeups_10s"] = run["wakeups_10s.disabled"]
    for (name, statistic), run in aggregates.items():
        parts = name.split("/")
        if parts[0] == "tick":
            key = f"tick.{parts[1].removesuffix('ms')}.{parts[2]}"
            if statistic in ("median", "p95", "p99", "max"):
                figures[f"{key}.{statistic}_us"] = run["error_us"]
            elif statistic == "sum":
                figures[f"{key}.early"] = run["early"]
        if statistic == "sum" and parts[0] in ("tick", "off") and parts[-1] != "floor":
            which = "disabled" if parts[0] == "off" else parts[1].removesuffix("ms")
            figures[f"cpu_percent.{which}.{parts[-1]}"] = 100 * run["cpu_s"] / run["wall_s"]
        if name == "rescale_handler" and statistic == "median":
            if run["time_unit"] != "us":
                sys.exit(f"report.py: rescale_handler in {run['time_unit']}, not us")
            figures["rescale_us.median"] = run["real_time"]
    return figures


def from_desktop(doc):
    """The medians of the whole-program benchmark's figures, each under its benchmark's name."""
    return {run["run_name"]: run["real_time"] for run in doc["benchmarks"]
            if run["run_type"] == "aggregate" and run["aggregate_name"] == "median"}


def markdown(f, beside):
    """The tables as Markdown, for docs/performance.md."""
    lines = ["| delay | source | median | p95 | p99 | max | early |", "|---|---|--:|--:|--:|--:|--:|"]
    names = {"ours": "TThreadedTimer", "qtimer": "QTimer", "floor": "clock_nanosleep (floor)",
             "handoff": "floor + hand-off + handler"}
    for d in DELAYS:
        for s in SOURCES + ("handoff",):
            if s == "handoff":
                if f"tick.{d}.handoff.median_us" not in beside:
                    continue
                v = [beside[f"tick.{d}.handoff.{x}"] for x in TICK_FIGURES]
            else:
                v = [f[f"tick.{d}.{s}.{x}"] for x in TICK_FIGURES]
            lines.append(f"| {d} ms | {names[s]} | {v[0]:.0f} us | {v[1]:.0f} us | {v[2]:.0f} us "
                         f"| {v[3]:.0f} us | {v[4]:.0f} |")
    lines += ["", "| CPU, % of one core | TThreadedTimer | QTimer | floor + hand-off + handler |",
              "|---|--:|--:|--:|"]
    for c in ("20", "200", "disabled"):
        label = "timer off" if c == "disabled" else f"at {c} ms"
        handoff = beside.get(f"cpu_percent.{c}.handoff")
        lines.append(f"| {label} | {f[f'cpu_percent.{c}.ours']:.2f} | "
                     f"{f[f'cpu_percent.{c}.qtimer']:.2f} | "
                     f"{'' if handoff is None else f'{handoff:.2f}'} |")
    lines += ["", "| median of the rounds | the program | stock Qt window | ratio |",
              "|---|--:|--:|--:|"]
    for d in DELAYS:
        for x, what in WINDOW_NAMES:
            ours, stock = f[f"window_{d}ms.ours.{x}"], f[f"window_{d}ms.stock.{x}"]
            lines.append(f"| {what}, at {d} ms | {ours:.2f} | {stock:.2f} | {ours / stock:.2f} |")
    if WAYLAND_KEYS[0] in f:
        lines += ["", "| under GNOME Shell (Wayland), median of the rounds | the program | stock Qt window "
                  "| ratio |", "|---|--:|--:|--:|"]
        for d in DELAYS:
            for x, what in WAYLAND_NAMES:
                ours, stock = f[f"wayland_{d}ms.ours.{x}"], f[f"wayland_{d}ms.stock.{x}"]
                lines.append(f"| {what}, at {d} ms | {ours:.2f} | {stock:.2f} | {ours / stock:.2f} |")
    lines += ["", "| each thread, at 20 ms | the program: switches per tick, waiting + preempted | CPU % "
              "| stock Qt window: switches per tick | CPU % |", "|---|--:|--:|--:|--:|"]
    ours, stock = threads(beside, "ours"), threads(beside, "stock")

    def cells(v):
        if v is None:
            return "| | "
        return (f"| {v.get('waiting_per_tick', 0):.2f} + {v.get('preempted_per_tick', 0):.2f} "
                f"| {v.get('cpu_percent', 0):.2f} ")

    for thread in sorted(set(ours) | set(stock)):
        both = [v for v in (ours.get(thread), stock.get(thread)) if v]
        if all(v.get(x, 0) < 0.005 for v in both for x in THREAD_FIGURES):
            continue  # a thread that slept through every round
        lines.append(f"| {thread} {cells(ours.get(thread))}{cells(stock.get(thread))}|")
    lines += ["", "| goal | figure | bound | |", "|---|--:|---|---|"]
    for what, figure, bound, met in goals(f, beside):
        lines.append(f"| {what} | {figure} | {bound.replace('<=', '≤')} | {'met' if met else '**missed**'} |")
    return "\n".join(lines) + "\n"


def plot(errors, png_path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    colours = {"ours": "tab:blue", "qtimer": "tab:orange", "floor": "tab:gray",
               "handoff": "tab:gray"}
    names = {"ours": "TThreadedTimer", "qtimer": "QTimer (precise, single-shot)",
             "floor": "clock_nanosleep (floor)",
             "handoff": "floor + hand-off to the GUI thread"}
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2), sharey=True)
    for axis, delay in zip(axes, DELAYS):
        lowest = float("inf")  # an early period, should there be one, stays in view
        for source in SOURCES + ("handoff",):
            values = sorted(errors.get((delay, source), []))
            if not values:
                continue
            lowest = min(lowest, values[0])
            fractions = [(i + 1) / len(values) for i in range(len(values))]
            axis.step(values, fractions, where="post", color=colours[source],
                      linestyle="--" if source == "handoff" else "-",
                      label=f"{names[source]} (n={len(values)})")
        axis.set_xscale("symlog", linthresh=10)
        axis.set_xlim(left=lowest if lowest < 10 else 10)
        axis.set_title(f"delay {delay} ms")
        axis.set_xlabel("period minus delay (us, log scale above 10)")
        axis.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("fraction of periods at most this late")
    axes[0].legend(loc="upper left", fontsize=8)
    fig.suptitle("Period error of three tick sources, interleaved in one run")
    fig.tight_layout()
    fig.savefig(png_path, dpi=90)


def print_beside(f, title, prefix, names, width):
    """The program's figures under PREFIX beside the stock window's, at each delay, with ratios."""
    print(title)
    print(f"{'':<{width}} {'ours':>8} {'stock':>8} {'ratio':>6}")
    for d in DELAYS:
        for x, what in names:
            ours, stock = f[f"{prefix}_{d}ms.ours.{x}"], f[f"{prefix}_{d}ms.stock.{x}"]
            print(f"{what + ', at ' + d + ' ms':<{width}} {ours:8.2f} {stock:8.2f} "
                  f"{ours / stock:6.2f}")
    print()


def main(argv):
    if len(argv) < 3 or any(a.startswith("-") for a in argv[1:]):
        sys.exit(__doc__)
    out = Path(argv[1])
    figures, errors = {}, {}
    for part in argv[2:]:
        doc = json.loads(Path(part).read_text())
        if doc.get("context", {}).get("executable") == "desktop_bench.py":
            figures.update(from_desktop(doc))
        else:
            figures.update(from_benchmark(doc, errors))
    keys = KEYS + (WAYLAND_KEYS if any(k in figures for k in WAYLAND_KEYS) else [])
    missing = [k for k in keys if k not in figures]
    extra = [k for k in figures if k not in keys and not is_beside(k)]
    if missing or extra:
        sys.exit(f"report.py: missing figures {missing}, unexpected figures {extra}")
    latest = {k: figures[k] for k in keys}
    (out / "latest.json").write_text(json.dumps(latest, indent=2) + "\n")
    beside = {k: figures[k] for k in figures if is_beside(k)}
    print_table(latest, beside)
    plot(errors, out / "period_error.png")
    (out / "summary.md").write_text(markdown(latest, beside))
    print(f"\nwrote {out / 'latest.json'}, {out / 'period_error.png'} and {out / 'summary.md'}")


if __name__ == "__main__":
    main(sys.argv)
