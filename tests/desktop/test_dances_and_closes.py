"""The program given (an unpacked package's, say: tests/package) opens its window on a private X
screen, dances and closes with exit code 0 and a silent stderr."""

from desk import note, now_ms, pace


def test_opens_dances_and_closes_with_zero(desk):
    program = desk.start_program()
    # Until the first tick the figure's label shows its "X"; the first frame replaces it.
    seen = pace(program.record("samples", program.figure_region(), 2, 5000))
    assert seen.changes >= 2, f"the figure changed {seen.changes} times in 5 s, expected its first frames"
    program.shot("dancing")
    desk.x.close_window(program.win)
    rc = program.wait_exit(now_ms(), 5000)
    assert rc == 0, "the program's exit code after its window was closed"
    assert program.stderr() == "", "the program wrote to stderr"
    note(f"the program danced ({seen.changes} changes) and closed with exit code 0")
