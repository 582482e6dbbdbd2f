"""What a screen reader costs while the figure dances at 20 ms with the keyboard focus in the delay
field: the CPU of the program alone, then of the program and of Orca (Debian's screen reader)
together, then of both once the Pause key has been pressed. Each as a percentage of one core, from
the time on a CPU of all their threads as the kernel counts it (perf stat's task-clock, as the
whole-program benchmark takes it), over SECONDS of wall time (default 30). Orca runs as the Orca
test runs it: one at a time among the user's (the test's lock), its debug log read from a
terminal, which it writes at every line. Not a test and not part of scripts/bench.
    dbus-run-session -- /usr/bin/python3 bench/screen_reader_cpu.py PROGRAM [SECONDS]
Orca's speech is kept in build/bench/screen_reader/orca.txt (its SPEECH OUTPUT lines)."""

import os
import shutil
import subprocess
import sys
import time

import psutil

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(here, "tests", "desktop"))
from atspi_reader import Reader  # noqa: E402
from desk import Desk, DeskError, alive, note, wait  # noqa: E402
from desktop_bench import PerfStat, load_average  # noqa: E402
from orca import Orca, orca_lock  # noqa: E402


def measure(label, desk, seconds, *pids):
    """The CPU of each PID over the next SECONDS, in % of one core."""
    counters = [PerfStat(desk, pid) for pid in pids]
    time.sleep(0.5)  # perf attaches
    for counter in counters:
        counter.enable()
    time.sleep(seconds)
    for counter in counters:
        counter.disable()
    parts = []
    for pid, counter in zip(pids, counters):
        name = psutil.Process(pid).name()
        ns = sum(cpu for _, cpu, _, _ in counter.threads().values())
        parts.append(f"{name} {100 * ns / 1e9 / counter.seconds():.2f} %")
    note(f"{label}: {' '.join(parts)} (over {seconds:g} s; load average {load_average()})")


def at_20ms(desk):
    program = desk.start_program()
    program.wait_settled()
    program.type_delay(20)
    time.sleep(3)  # whatever typing set off has passed
    return program


def main(program, seconds=30):
    if not shutil.which("orca"):
        raise DeskError("orca is not installed (apt-get install --no-install-recommends orca)")
    if not shutil.which("perf"):
        raise DeskError("perf is missing (Debian package linux-perf); scripts/deps installs it")
    artefacts = os.path.join(here, "build", "bench", "screen_reader")
    desk = Desk(program, artefacts)
    lock = orca = None
    try:
        version = subprocess.run(["orca", "--version"], capture_output=True, text=True).stdout
        note(f"{version.strip()}, load average {load_average()}")
        desk.start_screen()
        Reader(desk)

        alone = at_20ms(desk)
        measure("dancing at 20 ms, no screen reader", desk, seconds, alone.pid)
        alone.close()

        # Orca first, so that it meets the window as it opens, as a person's screen reader would.
        lock = orca_lock()
        orca = Orca(desk, desk.folder())
        wait(lambda: "Screen reader on." in orca.heard() or not alive(orca.process), 20)
        if not alive(orca.process) or "Screen reader on." not in orca.heard():
            raise DeskError(f"orca did not start (see {orca.output})")
        program = at_20ms(desk)
        if not wait(lambda: any("spin button" in said for said in orca.heard()), 15):
            raise DeskError("orca did not announce the delay field")
        measure("dancing at 20 ms, with Orca", desk, seconds, program.pid, orca.process.pid)
        program.key("Pause")
        time.sleep(2)
        measure("after the Pause key, with Orca", desk, seconds, program.pid, orca.process.pid)
        speech = orca.heard()
        with open(os.path.join(artefacts, "orca.txt"), "w") as f:
            f.writelines(said + "\n" for said in speech)
        note("Orca said: " + " | ".join(speech))
    finally:
        desk.close()
        if orca:
            orca.close()
        if lock:
            lock.close()


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: screen_reader_cpu.py PROGRAM [SECONDS]")
    try:
        main(os.path.abspath(sys.argv[1]), float(sys.argv[2]) if len(sys.argv) == 3 else 30)
    except DeskError as e:
        sys.exit(f"FAIL: {e}")
