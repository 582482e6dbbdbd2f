"""A window larger than the screen still opens with its title bar on it, where a person can grab
it to move the window or close it: with the fonts of a screen of many dots per inch, the window
taller than a 1280 x 800 screen keeps its frame's top inside the work area and stays centred
across; with absurd scale factors, which leave the platform a screen of a pixel or of less, the
window opens at the work area's top left, as the window manager places it."""

import os

import pytest

import desk as desktop
from desk import note

SCREEN = (1280, 800)
CASES = {"font_dpi_300": {"QT_FONT_DPI": "300"}, "scale_1000": {"QT_SCALE_FACTOR": "1000"},
         "scale_minus_1": {"QT_SCALE_FACTOR": "-1"}}


# Under openbox, which draws a frame all round and leaves a window as large as it asks, and under
# GNOME's and KDE's, which draw a title bar alone and fit a window that is taller than the work
# area into it. KWin puts a window beyond what the X protocol carries (a scale of 1000) with its
# client at the screen's top left and its title bar above the screen, the stock window's as ours:
# that one is left out.
WINDOW_MANAGERS = ("openbox", "mutter", "kwin_x11")
FITS_THE_WORK_AREA = {"mutter", "kwin_x11"}
ROWS = [pytest.param(case, wm, id=f"{case}-{wm}") for case in CASES for wm in WINDOW_MANAGERS
        if (case, wm) != ("scale_1000", "kwin_x11")]


@pytest.mark.parametrize("case, wm", ROWS, indirect=["wm"])
def test_title_bar_on_the_screen_however_large_the_window(desk_without_screen, case, wm):
    desk = desk_without_screen
    # A screen of a laptop's size, which the fonts at 300 dots per inch overflow.
    desk.xvfb, desk.display = desktop.start_xvfb(
        desk.processes, os.path.join(desk.artefacts, "xvfb.log"),
        "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24")
    desk.environment["DISPLAY"] = desk.display
    desk.x = desktop.XScreen(desk.display)
    desk.start_wm()
    ax, ay, aw, ah = desk.wait_work_area()
    program = desk.start_program(environment=CASES[case])
    g = program.wait_settled()
    desk.shot_screen("screen")
    ox, oy, ow, oh = g.outer
    note(f"{case} under {wm}: {g}; work area {aw}x{ah} at ({ax},{ay})")
    assert g.ft > 0, f"{case}: the window has no title bar to grab ({g})"
    assert ax <= ox < ax + aw and ay <= oy < ay + ah, \
        f"{case}: the frame's top left ({ox},{oy}) is off the work area {aw}x{ah} at ({ax},{ay})"
    if case == "font_dpi_300":
        if wm in FITS_THE_WORK_AREA:
            assert oy + oh <= ay + ah, f"{case}: the window manager did not fit the window ({g})"
        else:
            assert oh > ah, f"{case}: the window fits the screen ({g}), so the test shows nothing"
            assert oy == ay, f"{case}: the frame's top is at {oy}, not at the work area's top {ay}"
        assert abs(2 * (ox - ax) - (aw - ow)) <= 4, f"{case}: not centred across ({g})"
