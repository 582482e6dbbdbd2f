"""The X server going away while the figure dances at 20 ms ends the program within 2 s, by
itself: it neither hangs nor lingers. It cannot close its window in order any more, so it ends
with exit status 1, not by a crash, and the last line on standard error is its own, after
whatever the platform said."""

from desk import note, now_ms, pace


def test_display_loss_ends_the_program_within_two_seconds(desk):
    program = desk.start_program()
    program.type_delay(20)
    seen = pace(program.record("samples", program.figure_region(), 5, 10000))
    assert seen.changes >= 5, "the figure hardly changed before the X server went"

    desk.x.close()
    desk.x = None
    start = now_ms()
    desk.xvfb.kill()
    desk.xvfb.wait()
    rc = program.wait_exit(start, 2000)
    # The window manager lost the server too.
    desk.processes.stop(desk.wm_process)
    stderr = program.stderr()
    note(f"ended {program.exit_ms} ms after the X server was killed, with exit status {rc}; "
         f"stderr: {stderr[:500]}")
    assert rc != "hang", "the program still ran 2 s after the X server went"
    # 128 + a signal's number: ended by a signal (a crash, an abort), not by itself.
    assert rc < 128, f"the program was ended by signal {rc - 128}"
    assert rc == 1
    last = stderr.splitlines()[-1] if stderr else ""
    assert last == "quoltera: the connection to the display server broke; the window is gone", \
        "the last line on stderr is not the program's own"
