"""Under a Wayland compositor (weston, headless, drawing in memory) the program reports the
application id that names its launcher, opens at the layout's outer size, dances, and ends on
SIGTERM with exit code 0 and nothing on stderr. Nothing here drives input (the headless
compositor has no seat), so the window is closed by the request to end that a session sends at
logout."""

import glob
import hashlib
import os
import re
import shutil
import signal
import subprocess
import time

import numpy
import pytest
from PIL import Image

from desk import OUTER_H, OUTER_W, TITLE, alive, fail, note, now_ms, wait

# The panel at the top shows the time; only what lies below it is compared.
PANEL_H = 68


@pytest.fixture
def launcher(request):
    path = request.config.getoption("desktop_file")
    assert path and os.path.isfile(path), f"no launcher {path} (--desktop-file)"
    return path


def test_wayland_dances_under_weston_and_ends_with_zero(desk_without_screen, launcher):
    desk = desk_without_screen
    for tool, package in (("weston", "weston"), ("weston-screenshooter", "weston")):
        if not shutil.which(tool):
            fail(f"{tool} is missing (Debian package {package}); scripts/deps installs it")
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        fail("Qt's Wayland platform plugin is missing (Debian package qt6-wayland); scripts/deps "
             "installs it")

    # The compositor's runtime folder holds its socket; the program gets a folder of its own.
    runtime = desk.folder()
    log = os.path.join(desk.artefacts, "weston.log")
    with open(os.path.join(desk.artefacts, "weston.out"), "wb") as out:
        # --debug opens the screenshot protocol; the proto scope logs every request clients make.
        desk.processes.start(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=quoltera-test",
             "--width=1024", "--height=768", "--idle-time=0", "--debug",
             "--logger-scopes=log,proto", f"--log={log}"],
            env={**desk.environment, "XDG_RUNTIME_DIR": runtime}, stdout=out,
            stderr=subprocess.STDOUT)
    socket = os.path.join(runtime, "quoltera-test")
    if not wait(lambda: os.path.exists(socket), 10):
        fail("weston did not open its socket within 10 s")

    def shot(name):
        """The compositor's picture of the whole output, kept as NAME.png."""
        for old in glob.glob(os.path.join(runtime, "wayland-screenshot-*.png")):
            os.remove(old)
        done = subprocess.run(["weston-screenshooter"], cwd=runtime, capture_output=True,
                              env={**desk.environment, "XDG_RUNTIME_DIR": runtime,
                                   "WAYLAND_DISPLAY": socket})
        made = glob.glob(os.path.join(runtime, "wayland-screenshot-*.png"))
        if done.returncode != 0 or not made:
            return None
        path = os.path.join(desk.artefacts, name + ".png")
        shutil.move(made[0], path)
        with Image.open(path) as image:
            return numpy.asarray(image.convert("RGB"))

    # The desktop, once its shell has drawn it and it has faded in: two pictures alike in a row.
    previous = [None]

    def desktop_settled():
        picture = shot("desktop")
        if picture is None:
            return None
        below = picture[PANEL_H:]
        same = previous[0] is not None and numpy.array_equal(below, previous[0])
        previous[0] = below
        colours = len(numpy.unique(picture.reshape(-1, 3), axis=0))
        return [picture] if same and colours > 16 else None

    settled = wait(desktop_settled, 10)
    if not settled:
        fail("weston shows no settled desktop within 10 s (see desktop.png)")
    desktop = settled[0]

    program = desk.start_program(environment={"WAYLAND_DISPLAY": socket, "DISPLAY": None,
                                              "QT_QPA_PLATFORM": "wayland"},
                                 wait_window=False, xcb=False)

    def weston_log():
        with open(log, errors="replace") as f:
            return f.read()

    titled = f'set_title("{TITLE}")'
    if not wait(lambda: re.search(r"xdg_toplevel@[0-9]+\." + re.escape(titled), weston_log()), 10):
        fail(f'no window titled "{TITLE}" within 10 s; the program '
             f"{'runs' if alive(program.process) else 'has ended'}: {program.stderr()[:2000]}")
    ids = re.findall(r'xdg_toplevel@[0-9]+\.set_app_id\("([^"]*)"\)', weston_log())
    app_id = ids[-1] if ids else None
    assert app_id == os.path.basename(launcher).removesuffix(".desktop"), \
        f"the window's application id is {app_id!r}, but the launcher is {os.path.basename(launcher)}"
    note(f"application id: {app_id}")

    # Where the window is (the compositor chose the place): the box (x, y, w, h) around
    # everything that differs from the empty desktop.
    def window_box():
        picture = shot("window")
        if picture is None or picture.shape != desktop.shape:
            return None
        rows, columns = numpy.nonzero((picture[PANEL_H:] != desktop[PANEL_H:]).any(axis=2))
        if not len(rows):
            return None
        x, y = int(columns.min()), int(rows.min())
        w, h = int(columns.max()) - x + 1, int(rows.max()) - y + 1
        return (x, y + PANEL_H, w, h) if w >= 100 and h >= 150 else None

    window = wait(window_box, 10)
    if not window:
        fail("the window did not appear on the output within 10 s (see window.png)")
    note(f"window: {window}")
    # weston draws no frame: the window is its client area and the title bar Qt draws on it, and
    # that outer size is the layout's, on the output and as the program tells the compositor.
    assert window[2:] == (OUTER_W, OUTER_H), \
        f"the window shows at {window[2]}x{window[3]} on the output, not {OUTER_W}x{OUTER_H} " \
        "(see window.png)"
    told = re.findall(r"xdg_surface@[0-9]+\.set_window_geometry\(([^)]*)\)", weston_log())
    assert told and told[-1] == f"0, 0, {OUTER_W}, {OUTER_H}", \
        f"the program tells weston its window is {told[-1] if told else 'nothing'}, not " \
        f"{OUTER_W}x{OUTER_H}"

    # The figure first shows an "X", then frame after frame: three changes prove the dance. The
    # window's upper part holds the figure and not the delay field, whose caret may blink.
    x, y, w, h = window
    h = h * 6 // 10
    changes, last, index = 0, None, 0
    start = time.monotonic()
    while changes < 3 and time.monotonic() - start < 10:
        index += 1
        picture = shot(f"sample-{index}")
        if picture is None:
            fail("weston-screenshooter failed")
        digest = hashlib.md5(picture[y:y + h, x:x + w].tobytes()).hexdigest()
        changes += last is not None and digest != last
        last = digest
    assert changes >= 3, f"the figure changed {changes} times in 10 s ({index} pictures), expected a dance"
    note(f"the figure changed {changes} times in {index} pictures")

    start_ms = now_ms()
    program.process.send_signal(signal.SIGTERM)
    rc = program.wait_exit(start_ms, 5000)
    note(f"ended {program.exit_ms} ms after SIGTERM with exit code {rc}")
    assert rc == 0, "exit code after SIGTERM"
    assert program.stderr() == "", "the program wrote to stderr"
    errors = re.findall(r".*wl_display@[0-9]+\.error.*", weston_log())
    assert not errors, f"the compositor reported a protocol error: {errors[:3]}"
