"""A window manager may change its frame at any time, and tell of it only by the frame's extents
property (a theme with a thicker bottom edge, say, leaves the client where it is): the window
keeps its outer size of 164 x 299 with the new frame too."""

import time

from desk import OUTER_H, OUTER_W, note


def test_frame_changed_later_outer_size_kept(desk):
    program = desk.start_program()
    before = program.wait_settled()
    note(f"framed: {before}")
    assert before.outer[2:] == (OUTER_W, OUTER_H), "outer size before the frame changed"

    # Well after the window was first framed: the program is not told of frames by a timetable.
    time.sleep(2)
    desk.x.set_cardinals(program.win, "_NET_FRAME_EXTENTS",
                         (before.fl, before.fr, before.ft, before.fb + 20))

    def outer_kept():
        g = program.geometry()
        return g.fb != before.fb and g.outer[2:] == (OUTER_W, OUTER_H)

    assert desk.x.wait(outer_kept, 3), \
        f"with the new frame the outer size is not {OUTER_W}x{OUTER_H}: {program.geometry()}"
    after = program.wait_settled()
    program.shot("window")
    assert after.outer[2:] == (OUTER_W, OUTER_H), f"the outer size did not stay: {after}"
    note(f"with the frame changed, {after}")
