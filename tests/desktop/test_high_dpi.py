"""At a device pixel ratio of 2 (QT_SCALE_FACTOR=2) the window keeps its logical size: its client
area has twice as many device pixels each way, its outer logical size is 164 x 299, the figure is
drawn twice as tall in pixels, and every resize lays the controls out exactly as at ratio 1, in
logical pixels. The program runs once at each ratio; where its controls are comes from its
accessibility interface (logical pixels), what is drawn from the screen (device pixels)."""

import numpy

from desk import OUTER_H, OUTER_W, TITLE, fail, ink_box, note, now_ms, settled

# Outer logical sizes the window is given in turn, the first and last the layout's own.
SIZES = [(164, 299), (246, 360), (120, 200), (300, 150), (164, 299)]


def layout(reader, pid):
    """The controls as (role, x, y, w, h) relative to the client area, and the client area's
    logical size; None before the window is on the bus."""
    found = reader.extents(pid)
    window = [e for e in found if e[1] == TITLE]
    if not window:
        return None
    _, _, ox, oy, lw, lh = window[0]
    controls = [(role, x - ox, y - oy, w, h) for role, name, x, y, w, h in found
                if role != "application" and name != TITLE]
    return controls, (lw, lh)


def run_at(desk, reader, r):
    """Starts the program at ratio R, measures it at every size and closes it: the height of the
    head's ink in device pixels, and the layout at each size."""
    program = desk.start_program(environment={"QT_SCALE_FACTOR": str(r)})
    g = program.wait_settled()
    start = reader.wait(lambda: layout(reader, program.pid), 10)
    if not start:
        fail(f"ratio {r}: the program's window is not on the accessibility bus")
    controls, (lw, lh) = start
    program.type_delay(5000)  # the picture stands still while it is measured
    # The platform counts each side of the window manager's frame in logical pixels, rounding
    # halves up.
    lfw = (2 * g.fl + r) // (2 * r) + (2 * g.fr + r) // (2 * r)
    lfh = (2 * g.ft + r) // (2 * r) + (2 * g.fb + r) // (2 * r)
    note(f"ratio {r}: {g}; client area {lw}x{lh} logical, frame {lfw}x{lfh} logical")
    assert (g.cw, g.ch) == (r * lw, r * lh), \
        f"ratio {r}: the client area is {g.cw}x{g.ch} device pixels for {lw}x{lh} logical ones"
    assert (lw + lfw, lh + lfh) == (OUTER_W, OUTER_H), \
        f"ratio {r}: the outer logical size is {lw + lfw}x{lh + lfh}"

    # The head "o" stands in the middle of the figure's first line in every frame: the box of
    # its ink, in device pixels.
    _, lx, ly, lwid, lhei = next(c for c in controls if c[0] == "label")
    head = program.picture((r * (lx + lwid // 3), r * ly, r * lwid // 3, r * lhei // 3))
    head.save(f"{desk.artefacts}/head-{r}.png")
    box = ink_box(head)
    assert box, f"ratio {r}: no head to be seen"
    note(f"ratio {r}: the head's ink is {box[2]}x{box[3]} device pixels")
    if r == 2:
        # Drawn at the device's resolution, not drawn small and doubled: then every 2 x 2 block
        # of pixels would be of one colour.
        pixels = numpy.asarray(head, dtype=numpy.int32)
        h, w = (pixels.shape[0] // 2) * 2, (pixels.shape[1] // 2) * 2
        blocks = pixels[:h, :w]
        doubled = numpy.repeat(numpy.repeat(blocks[::2, ::2], 2, axis=0), 2, axis=1)
        assert (blocks != doubled).any(), "ratio 2: the figure is drawn at half the resolution and doubled"

    layouts = {}
    for w, h in SIZES:
        desk.xdotool("windowsize", str(program.win), str(r * (w - lfw)), str(r * (h - lfh)))
        now = settled(lambda: layout(reader, program.pid), 0, 5,
                      f"ratio {r}: the client area at {w - lfw}x{h - lfh} logical for outer "
                      f"{w}x{h}", reader.wait,
                      lambda now: now is not None and now[1] == (w - lfw, h - lfh))
        layouts[(w, h)] = now[0]
        with open(f"{desk.artefacts}/{r}-{w}x{h}.txt", "w") as kept:
            kept.write("\n".join(" ".join(map(str, c)) for c in now[0]) + "\n")
        program.shot(f"{r}-{w}x{h}")
    desk.x.close_window(program.win)
    program.wait_exit(now_ms(), 5000)
    assert program.rc == 0, f"ratio {r}: exit code {program.rc} after the close"
    assert program.stderr() == "", f"ratio {r}: the program wrote to stderr"
    return box[3], layouts


def test_high_dpi_twice_the_pixels_same_logical_layout_at_every_size(desk, reader):
    head_1, layouts_1 = run_at(desk, reader, 1)
    head_2, layouts_2 = run_at(desk, reader, 2)
    problems = []
    # The font is rasterised anew at each pixel size, so hinting may move each edge of the ink
    # by a pixel or so.
    if abs(head_2 - 2 * head_1) > 3:
        problems.append(f"the head is {head_2} device pixels tall at ratio 2, {head_1} at ratio 1")
    for size in SIZES:
        if layouts_1[size] != layouts_2[size]:
            problems.append(f"at outer {size} the layout at ratio 2 differs from ratio 1: "
                            f"{layouts_1[size]} against {layouts_2[size]}")
        else:
            note(f"outer {size}: {layouts_1[size]}")
    assert not problems, "; ".join(problems)
