"""Enlarging the window enlarges the figure, shrinking it shrinks it (the figure's font follows the
window's height), and the layout's size gives back the figure's first size."""

from desk import OUTER_H, OUTER_W, SCREEN_H, SCREEN_W, fail, ink_box, note, settled


def test_resize_figure_grows_and_shrinks_with_the_window(desk):
    program = desk.start_program()
    program.wait_settled()
    # Paused, the figure keeps one picture on screen however long the measurements take, so that
    # the sizes compare the same picture (a long delay did not: on a busy machine a frame could
    # change between the first measurement and the last, and the frames' heights differ).
    program.wait_focused()
    program.key("Pause")

    def ink(name):
        """The size of the box around everything in the figure's region that is not the window's
        colour; the region kept as NAME-figure.png."""
        picture = program.picture(program.figure_region())
        picture.save(f"{desk.artefacts}/{name}-figure.png")
        box = ink_box(picture)
        if not box or box[2] <= 1 or box[3] <= 1:
            fail(f"{name}: no figure to be seen (box {box})")
        return box[2:]

    def resize(w, h, name):
        """Gives the window the outer size W x H, waits until the figure has been redrawn at that
        size and measures it."""
        g = program.geometry()
        desk.xdotool("windowsize", str(program.win), str(w - g.fl - g.fr), str(h - g.ft - g.fb))
        if not desk.x.wait(lambda: program.geometry().outer[2:] == (w, h), 5):
            fail(f"the window did not take the outer size {w}x{h}: {program.geometry()}")
        ox, oy, ow, oh = program.geometry().outer
        assert ox >= 0 and oy >= 0 and ox + ow <= SCREEN_W and oy + oh <= SCREEN_H, \
            f"the window is not wholly on the screen: {program.geometry()}"
        # The same size for half a second: a picture taken before the window was drawn anew
        # holds still too, for as long as the program takes to draw it.
        size = settled(lambda: ink(name), 0.5, 5, f"{name}: the figure", desk.x.wait)
        program.shot(name)
        note(f"{name}: figure {size[0]}x{size[1]}")
        return size

    # Room below the window for twice its height.
    desk.xdotool("windowmove", str(program.win), "100", "30")
    base_w, base_h = resize(OUTER_W, OUTER_H, "layout-size")

    w, h = resize(2 * OUTER_W, 2 * OUTER_H, "double")
    assert base_h * 17 <= h * 10 <= base_h * 23, \
        f"at double size the figure is {w}x{h}, expected about twice {base_w}x{base_h}"
    assert w * 10 >= base_w * 15, f"at double size the figure is only {w} px wide, from {base_w}"

    w, h = resize(OUTER_W, 150, "short")
    assert base_h * 40 <= h * 100 <= base_h * 65, \
        f"at height 150 the figure is {w}x{h}, expected about half of {base_w}x{base_h}"
    assert w < base_w, f"at height 150 the figure is {w} px wide, not narrower than {base_w}"

    w, h = resize(OUTER_W, OUTER_H, "restored")
    assert abs(h - base_h) <= 3, \
        f"back at {OUTER_W}x{OUTER_H} the figure is {w}x{h}, first it was {base_w}x{base_h}"
