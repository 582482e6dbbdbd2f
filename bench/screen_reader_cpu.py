"""What a screen reader costs while the figure dances at 20 ms with the keyboard focus in the delay
field: the CPU of the program alone, then of the program and of Orca (Debian's screen reader)
together, then of both once the Pause key has been pressed. Each as a percentage of one core, from
the nanoseconds on the CPU of all their threads (/proc/PID/task/*/schedstat), over SECONDS of wall
time (default 30). Not a test and not part of scripts/bench: Orca is no dependency of the build;
install it with `apt-get install --no-install-recommends orca`.
    dbus-run-session -- /usr/bin/python3 bench/screen_reader_cpu.py PROGRAM [SECONDS]
Orca's speech is kept in build/bench/screen_reader/orca.txt (its SPEECH OUTPUT lines)."""

import glob
import os
import shutil
import subprocess
import sys
import time

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(here, "tests", "desktop"))
from atspi_reader import Reader  # noqa: E402
from desk import Desk, DeskError, alive, note  # noqa: E402
from desktop_bench import load_average  # noqa: E402


def cpu_ns(pid):
    """Nanoseconds that process PID has spent on the CPU, all its threads together."""
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def measure(label, seconds, *pids):
    """The CPU of each PID over the next SECONDS, in % of one core."""
    before = {pid: cpu_ns(pid) for pid in pids}
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    parts = []
    for pid in pids:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        parts.append(f"{name} {(cpu_ns(pid) - before[pid]) / (elapsed * 1e7):.2f} %")
    note(f"{label}: {' '.join(parts)} (over {elapsed:.0f} s; load average {load_average()})")


def at_20ms(desk):
    program = desk.start_program()
    program.wait_settled()
    program.type_delay(20)
    time.sleep(3)  # whatever typing set off has passed
    return program


def main(program, seconds=30):
    if not shutil.which("orca"):
        raise DeskError("orca is not installed (apt-get install --no-install-recommends orca)")
    artefacts = os.path.join(here, "build", "bench", "screen_reader")
    desk = Desk(program, artefacts)
    try:
        version = subprocess.run(["orca", "--version"], capture_output=True, text=True).stdout
        note(f"{version.strip()}, load average {load_average()}")
        desk.start_screen()
        Reader(desk)

        alone = at_20ms(desk)
        measure("dancing at 20 ms, no screen reader", seconds, alone.pid)
        alone.close()

        # Orca first, so that it meets the window as it opens, as a person's screen reader would.
        debug = os.path.join(artefacts, "orca-debug.txt")
        with open(os.path.join(artefacts, "orca.log"), "wb") as out:
            orca = desk.processes.start(["orca", f"--debug-file={debug}"],
                                        env={**desk.environment, "HOME": desk.folder()},
                                        stdout=out, stderr=subprocess.STDOUT)
        time.sleep(5)
        if not alive(orca):
            raise DeskError("orca ended (see orca.log)")
        program = at_20ms(desk)

        def spoke():
            try:
                with open(debug, errors="replace") as f:
                    return "SPEECH OUTPUT" in f.read()
            except OSError:
                return False

        if not desk.x.wait(spoke, 10):
            raise DeskError("orca has said nothing")
        measure("dancing at 20 ms, with Orca", seconds, program.pid, orca.pid)
        program.key("Pause")
        time.sleep(2)
        measure("after the Pause key, with Orca", seconds, program.pid, orca.pid)
        with open(debug, errors="replace") as f:
            speech = [line for line in f if "SPEECH OUTPUT" in line]
        with open(os.path.join(artefacts, "orca.txt"), "w") as f:
            f.writelines(speech)
        note("Orca said: " + " ".join(line.split("SPEECH OUTPUT: ", 1)[-1].strip()
                                      for line in speech))
    finally:
        desk.close()


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: screen_reader_cpu.py PROGRAM [SECONDS]")
    try:
        main(os.path.abspath(sys.argv[1]), float(sys.argv[2]) if len(sys.argv) == 3 else 30)
    except DeskError as e:
        sys.exit(f"FAIL: {e}")
