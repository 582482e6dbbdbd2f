"""Under a Wayland compositor (weston, headless, drawing in memory) the program reports the
application id that names its launcher, opens at the layout's outer size, dances, and ends on
SIGTERM with exit code 0 and nothing on stderr. Nothing here drives input (the headless
compositor has no seat), so the window is closed by the request to end that a session sends at
logout.

The compositor going away while the figure dances ends the program within 2 s, as the X server
going away does (test_display_loss.py): exit status 1, not a crash, and the last line on standard
error is the program's own, after whatever the platform said. Both ways a compositor goes: killed
outright, and ended in order by SIGTERM."""

import glob
import hashlib
import os
import re
import shutil
import signal
import subprocess
import time

import numpy
from PIL import Image

from desk import OUTER_H, OUTER_W, SANITIZER, TITLE, alive, fail, note, now_ms, wait

# The panel at the top shows the time; only what lies below it is compared.
PANEL_H = 68
SOCKET_NAME = "quoltera-test"
OWN_LINE = "quoltera: the connection to the display server broke; the window is gone"


def check_tools():
    for tool, package in (("weston", "weston"), ("weston-screenshooter", "weston")):
        if not shutil.which(tool):
            fail(f"{tool} is missing (Debian package {package}); scripts/deps installs it")
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        fail("Qt's Wayland platform plugin is missing (Debian package qt6-wayland); scripts/deps "
             "installs it")


def start_weston(desk, folder, *options):
    """weston on the headless backend, its runtime folder (which holds its socket) a new one, its
    log FOLDER/weston.log with every request its clients make (the proto scope). Returns the
    process, the runtime folder, the socket's path and the log's."""
    runtime = desk.folder()
    log = os.path.join(folder, "weston.log")
    with open(os.path.join(folder, "weston.out"), "wb") as out:
        weston = desk.processes.start(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={SOCKET_NAME}",
             "--width=1024", "--height=768", "--idle-time=0", *options,
             "--logger-scopes=log,proto", f"--log={log}"],
            env={**desk.environment, "XDG_RUNTIME_DIR": runtime}, stdout=out,
            stderr=subprocess.STDOUT)
    socket = os.path.join(runtime, SOCKET_NAME)
    if not wait(lambda: os.path.exists(socket), 10):
        with open(os.path.join(folder, "weston.out"), errors="replace") as f:
            fail(f"weston did not open its socket within 10 s: {f.read()[-1000:]}")
    return weston, runtime, socket, log


def start_program(desk, socket):
    """The program on the compositor's socket, not on X. Under AddressSanitizer its allocations
    are traced through unwind tables, not frame pointers: Qt's EGL integration starts Mesa's
    software driver here (no render node under a compositor that draws in memory); on AMD
    processors the driver keeps its cache topology in a global block that it never frees, and the
    driver is unloaded at the end, so LeakSanitizer sees the block lost. The driver has no frame
    pointers: without this the trace stops inside it, at a module already gone, and the
    suppression (libEGL_mesa, which loaded the driver) cannot find its name. It costs about three
    seconds of processor at the start, once."""
    environment = {"WAYLAND_DISPLAY": socket, "DISPLAY": None, "QT_QPA_PLATFORM": "wayland"}
    if SANITIZER == "address":
        options = desk.environment.get("ASAN_OPTIONS")
        environment["ASAN_OPTIONS"] = (options + ":" if options else "") + "fast_unwind_on_malloc=0"
    return desk.start_program(environment=environment, wait_window=False, xcb=False)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def wait_titled(program, log, what=""):
    titled = f'set_title("{TITLE}")'
    if not wait(lambda: re.search(r"xdg_toplevel@[0-9]+\." + re.escape(titled), read(log)), 10):
        fail(f'{what}no window titled "{TITLE}" within 10 s; the program '
             f"{'runs' if alive(program.process) else 'has ended'}: {program.stderr()[:2000]}")


def test_wayland_dances_under_weston_and_ends_with_zero(desk_without_screen, launcher):
    desk = desk_without_screen
    check_tools()
    # --debug opens the screenshot protocol.
    _, runtime, socket, log = start_weston(desk, desk.artefacts, "--debug")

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

    program = start_program(desk, socket)

    def weston_log():
        return read(log)

    wait_titled(program, log)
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


def test_wayland_loss_ends_the_program_with_its_own_last_line(desk_without_screen):
    desk = desk_without_screen
    check_tools()
    for signal_name in ("SIGKILL", "SIGTERM"):
        folder = os.path.join(desk.artefacts, signal_name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        weston, _, socket, log = start_weston(desk, folder)
        program = start_program(desk, socket)
        wait_titled(program, log, f"{signal_name}: ")

        # Dancing, so the compositor goes while frames come: three more frames drawn.
        def commits():
            return len(re.findall(r"wl_surface@[0-9]+\.commit\(\)", read(log)))

        drawn = commits()
        if not wait(lambda: commits() >= drawn + 3, 10):
            fail(f"{signal_name}: the window drew no three frames within 10 s")

        start = now_ms()
        weston.send_signal(getattr(signal, signal_name))
        rc = program.wait_exit(start, 2000)
        desk.processes.stop(weston)
        stderr = program.stderr()
        shutil.copy(program.err, os.path.join(folder, "stderr.log"))
        note(f"{signal_name}: ended {program.exit_ms} ms after the compositor got it, with exit "
             f"status {rc}; stderr: {stderr[:500]}")
        assert rc != "hang", f"{signal_name}: the program still ran 2 s after the compositor went"
        # 128 + a signal's number: ended by a signal (a crash, an abort), not by itself.
        assert rc < 128, f"{signal_name}: the program was ended by signal {rc - 128}"
        assert rc == 1, f"{signal_name}: the program ended with exit status {rc}, not 1"
        lines = stderr.splitlines()
        assert lines and lines[-1] == OWN_LINE, \
            f"{signal_name}: the last line on stderr is not the program's own"
        assert lines.count(OWN_LINE) == 1, f"{signal_name}: the program's line came more than once"
