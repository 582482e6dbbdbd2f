"""Closing through the window manager at a random moment of the dance never hangs and always ends
with exit code 0 and a silent stderr: 50 times at a typed delay of 20 ms, and 20 times at a typed
1 ms, where a tick is nearly always on its way when the close comes. The rounds run in lanes side
by side, each on an X screen of its own with its share of each delay's rounds: a round spends
much of its time waiting (for the window, the typing, the moment, the end), and the other lanes
fill those waits. Under AddressSanitizer the program's starts and ends keep a processor busy by
themselves, so there are as many lanes as the machine has processors to spare: two, and one
more for every three processors beyond six, up to five. The moments come from a seed that the
log shows; DESK_STORM_SEED=N repeats a run, with DESK_STORM_LANES=N its number of lanes."""

import concurrent.futures
import os
import random
import time

from desk import SANITIZER, note, now_ms

# A process still there this long after the close hangs; under AddressSanitizer the leak check
# runs as it ends, which on a busy machine takes up to a second by itself.
HANG_MS = 3000 if SANITIZER else 2000
# The storm's rounds: (typed delay, rounds), shared among the lanes.
STORMS = ((20, 50), (1, 20))


def lanes_to_run():
    if "DESK_STORM_LANES" in os.environ:
        return max(1, int(os.environ["DESK_STORM_LANES"]))
    # The processors this process may run on: a container's or a taskset's share of the machine.
    if hasattr(os, "sched_getaffinity"):
        processors = len(os.sched_getaffinity(0))
    else:
        processors = os.cpu_count()
    return max(2, min(5, 2 + ((processors or 1) - 6) // 3))


def lane(desk, number, lanes, seed):
    moments = random.Random(seed * 8 + number)
    for delay, all_rounds in STORMS:
        # The first lanes take one more where the rounds do not share out evenly.
        rounds = all_rounds // lanes + (number <= all_rounds % lanes)
        slowest = 0
        for round_number in range(1, rounds + 1):
            program = desk.start_program()
            program.type_delay(delay)
            wait_ms = moments.randrange(500)
            at = f"lane {number}, {delay} ms, round {round_number} (closed {wait_ms} ms after typing)"
            time.sleep(wait_ms / 1000)
            # Timed from the request sent.
            desk.x.close_window(program.win)
            rc = program.wait_exit(now_ms(), HANG_MS)
            assert rc != "hang", f"{at}: still running {HANG_MS} ms after the close"
            assert rc == 0, f"{at}: exit code {rc}; stderr: {program.stderr()[:2000]}"
            assert program.stderr() == "", f"{at}: the program wrote to stderr"
            slowest = max(slowest, program.exit_ms)
        note(f"lane {number}, {delay} ms: {rounds} closes, each exit 0; the slowest ended "
             f"{slowest} ms after its close")


def test_close_storm_at_random_moments_never_hangs_always_zero(more_desks):
    seed = int(os.environ.get("DESK_STORM_SEED", int(time.time()) % 32768))
    lanes = lanes_to_run()
    note(f"seed {seed}, {lanes} lanes")
    desks = [more_desks(f"lane-{n}") for n in range(1, lanes + 1)]
    with concurrent.futures.ThreadPoolExecutor(lanes) as pool:
        running = [pool.submit(lane, d, n, lanes, seed) for n, d in enumerate(desks, 1)]
        failures = [str(f.exception()) for f in running if f.exception() is not None]
    assert not failures, "; ".join(failures)
