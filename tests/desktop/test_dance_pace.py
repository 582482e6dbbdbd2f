"""The figure changes about every 200 ms from the start; after a new delay is typed into the field
it changes at that pace, shows 16 distinct pictures and repeats them in the same order."""

from desk import note, now_ms, pace, runs


def test_dance_sixteen_frames_repeat_at_start_and_typed_delay(desk):
    program = desk.start_program()
    region = program.figure_region()

    # The first seconds at the starting delay; judged below, once the cycle of pictures is known.
    at_start = program.record("samples-200", region, 1000, 4000)
    program.shot("start")

    # Slow the dance down far enough that the samples see every picture, however slowly a sample
    # comes: the slowest of five.
    cost = 0
    for _ in range(5):
        start = now_ms()
        program.sample(region)
        cost = max(cost, now_ms() - start)
    delay = min(max(cost * 10, 500), 5000)
    note(f"one sample takes up to {cost} ms; typing a delay of {delay} ms")
    program.type_delay(delay)
    deadline = delay * 34 * 2 + 5000
    typed = program.record("samples-typed", region, 34, deadline)
    program.shot("typed")

    seen = pace(typed)
    note(f"typed {delay} ms: {seen}")
    assert seen.changes >= 34, f"only {seen.changes} changes in {deadline} ms at a typed delay of {delay} ms"
    assert seen.gap < delay, \
        f"sampling stalled for {seen.gap} ms, longer than a frame: the recording may have missed pictures"
    assert seen.median >= delay * 9 / 10, f"the figure changes faster than the typed {delay} ms"
    assert seen.median <= delay * 2, f"the figure changes far slower than the typed {delay} ms"
    assert seen.shortest >= delay - 2 * seen.gap - 20, \
        f"one picture stayed only {seen.shortest} ms at a delay of {delay} ms"

    # The runs after the first are whole pictures; 16 distinct ones, then the same again in order.
    sequence = [picture for _, picture in runs(typed)[1:]]
    with open(f"{desk.artefacts}/sequence.txt", "w") as kept:
        kept.write("\n".join(sequence) + "\n")
    assert len(set(sequence[:16])) == 16, "the first 16 pictures are not 16 distinct ones"
    assert len(set(sequence)) == 16, "the recording does not hold exactly 16 distinct pictures"
    mismatch = next((i for i in range(16, len(sequence)) if sequence[i] != sequence[i - 16]), None)
    assert mismatch is None, \
        f"picture {mismatch + 1} differs from picture {mismatch - 15}, 16 changes earlier"
    note(f"16 distinct pictures, repeated in order over {len(sequence)} changes")

    # The starting pace, from the first recording: place each picture in the cycle and count the
    # steps the dance took from the first change seen to the last. A slow sample may see several
    # steps at once, but never more than the frames that fit between it and the sample before
    # (one each 180 ms, and two more for the time a sample itself takes; never fewer than 3):
    # anything else is a jump back or a skip.
    index_of = {}
    for i, picture in enumerate(sequence):
        index_of[picture] = i % 16
    steps = backwards = 0
    first = last = previous = sampled = t = None
    for stamp, picture in at_start:
        if picture not in index_of:
            continue
        if picture != last:
            i = index_of[picture]
            if last is not None:
                step = (i - previous + 16) % 16
                if step > max(int((stamp - sampled) / 180) + 2, 3):
                    backwards += 1
                if first is None:
                    first = stamp
                else:
                    steps += step
            t, previous, last = stamp, i, picture
        sampled = stamp
    elapsed = t - first if first is not None else 0
    assert steps >= 8, f"at the starting delay the figure made only {steps} steps in 4 s"
    assert backwards == 0, \
        f"at the starting delay the figure jumped back or skipped ahead {backwards} times"
    interval = elapsed // steps
    note(f"starting delay: {steps} steps in {elapsed} ms, {interval} ms a step")
    assert interval >= 180, f"at the starting delay the figure changes every {interval} ms, faster than 200 ms"
    assert interval <= 400, f"at the starting delay the figure changes every {interval} ms, far slower than 200 ms"
    assert seen.median * 10 >= interval * 15, \
        f"typing {delay} did not slow the dance ({interval} ms, then {seen.median:g} ms)"
