"""Under a window manager the window opens at the layout's outer size, centred on the work area,
and is maximised, restored, made full screen, minimised and brought back as a person's title-bar
buttons and keys ask for it, beside a window made of Qt's stock widgets that is driven the same
way in the same run. After every step, once both windows have settled, the program's window has
the stock window's state and, maximised or full screen, its size and place and its whole client
area painted (the caption, the field and the figure each showing, the window's colour all around
them); minimised or back in the normal state it has its start size and place, and back, its
controls stand where they stood at start and it looks exactly as it did (its fonts included),
the figure held still by the Pause key. The controls' places are read as a screen reader reads them."""

import subprocess
import time

import numpy
import pytest
from PIL import Image
from Xlib.ext import composite

import atspi_reader
from desk import (OUTER_H, OUTER_W, ROUND_TRIPS, TITLE, WINDOW_MANAGERS, fail, hex_colour, ink_box,
                  note, settled)

# The steps, under each window manager; openbox's title bar also toggles maximised on a double
# click.
STEPS = {wm: ROUND_TRIPS for wm in WINDOW_MANAGERS}
STEPS["openbox"] = ROUND_TRIPS + ["titlebar"] * 4
STOCK_TITLE = "Stock window"
SETTLED_S = 1  # a window has settled once its state and geometry held this long


def kind(state):
    """What a state amounts to: normal, maximised, fullscreen, minimised or other (maximised one
    way only, shaded, ...)."""
    if "HIDDEN" in state:
        return "minimised"
    if "FULLSCREEN" in state:
        return "fullscreen"
    if "MAXIMIZED_HORZ" in state and "MAXIMIZED_VERT" in state:
        return "maximised"
    if any(s.startswith("MAXIMIZED_") for s in state) or "SHADED" in state:
        return "other"
    return "normal"


def expected(step, now):
    """The kind of state STEP leads to from a window of kind NOW."""
    return {"maximise": "maximised", "fullscreen": "fullscreen", "minimise": "minimised",
            "titlebar": "normal" if now == "maximised" else "maximised"}.get(step, "normal")


def unpainted(picture, controls):
    """What of the client area PICTURE is not painted as the window draws itself, given the
    controls' boxes CONTROLS ((role, name, x, y, w, h) in the client area), or None if all is:
    outside the controls every pixel has the window's colour (its commonest), and each control
    shows something that stands out from its own corner (the caption's and the figure's text, the
    field's frame and digits). An area the program left unpainted shows black, or whatever was
    on the screen before, or the window's colour alone where a control should be."""
    colours, counts = numpy.unique(picture.reshape(-1, 3), axis=0, return_counts=True)
    background = colours[counts.argmax()]
    outside = numpy.ones(picture.shape[:2], dtype=bool)
    problems = []
    for role, name, x, y, w, h in controls:
        box = picture[max(0, y):y + h, max(0, x):x + w]
        outside[max(0, y):y + h, max(0, x):x + w] = False
        if box.size == 0 or ink_box(Image.fromarray(box)) is None:
            problems.append(f'the {role} "{name}" at ({x},{y}) {w}x{h} shows nothing')
    stray = int((outside & (picture != background).any(axis=2)).sum())
    if stray:
        problems.append(f"{stray} pixels outside the controls are not the window's colour "
                        f"{hex_colour(background)}")
    return "; ".join(problems) or None


def client(geometry):
    """A window's client position and size and its frame, the same for the program and the stock
    window when the window manager treats them alike."""
    return (f"client {geometry.cw}x{geometry.ch} at ({geometry.cx},{geometry.cy}), frame "
            f"{geometry.fl},{geometry.fr},{geometry.ft},{geometry.fb}")


@pytest.mark.parametrize("wm", WINDOW_MANAGERS, indirect=True)
def test_window_states_as_the_stock_window_layout_back_exactly(desk_without_screen, stock_window,
                                                                wm):
    desk = desk_without_screen
    # The accessibility bus up before the window manager, as a desktop session starts them.
    desk.start_display()
    reader = atspi_reader.Reader(desk)
    desk.start_wm()
    desk.wait_work_area()
    x = desk.x
    steps = STEPS[wm]
    note(f"window manager: {wm}; steps: {' '.join(steps)}")

    def wmctrl(*arguments):
        done = subprocess.run(["wmctrl", *arguments], env=desk.environment, capture_output=True,
                              text=True)
        if done.returncode != 0:
            fail(f"wmctrl {' '.join(arguments)} failed: {done.stderr.strip()}")

    def activate(window):
        wmctrl("-i", "-a", str(window))
        if not x.wait(lambda: x.active_window() == window, 5):
            fail(f"window {window:#x} did not become the active window")

    def act(step, window):
        """Asks the window manager to take STEP with WINDOW, as a person would."""
        if step in ("maximise", "restore"):
            wmctrl("-i", "-r", str(window), "-b",
                   ("add" if step == "maximise" else "remove") + ",maximized_vert,maximized_horz")
        elif step in ("fullscreen", "unfullscreen"):
            wmctrl("-i", "-r", str(window), "-b",
                   ("add" if step == "fullscreen" else "remove") + ",fullscreen")
        elif step == "minimise":
            desk.xdotool("windowminimize", str(window))
        elif step == "unminimise":
            wmctrl("-i", "-a", str(window))
        elif step == "titlebar":
            # A third of the way along the title bar, clear of its icon and buttons; then away,
            # so that no tooltip of the window shows.
            activate(window)
            g = x.geometry(window)
            ox, oy, ow, _ = g.outer
            desk.xdotool("mousemove", "--sync", str(ox + ow // 3), str(oy + g.ft // 2), "click",
                         "--repeat", "2", "--delay", "80", "1", "mousemove", "--sync", "2", "2")

    def look(window):
        return f"state {x.wm_state(window)} {x.geometry(window)}"

    def settle():
        """Waits until neither window has changed its state or geometry for a second; returns
        how they then stand."""
        return settled(lambda: (look(program.win), look(stock)), SETTLED_S, 30, "the windows",
                       x.wait)

    def client_picture():
        g = program.geometry()
        return numpy.asarray(program.picture((0, 0, g.cw, g.ch)))

    def save(picture, name):
        Image.fromarray(picture).save(f"{desk.artefacts}/{name}.png")

    def client_controls():
        """The caption's, the field's and the figure's boxes in the client area."""
        g = program.geometry()
        return [(role, name, x - g.cx, y - g.cy, w, h) for role, name, x, y, w, h
                in reader.extents(program.pid) if role in ("label", "spin button")]

    def controls():
        return reader.places(program.pid, TITLE)

    # The program first, as a person starts it; then the stock window, out of its way in the top
    # left corner.
    program = desk.start_program()
    # Drawn into a pixmap of its own, which the server then shows (automatic redirection): a
    # picture of the window is what the program drew, also where another window covers it.
    x.display.composite_query_version()
    x.window(program.win).composite_redirect_window(composite.RedirectAutomatic)
    x.display.sync()
    opened = program.wait_settled()
    # Where and how large the window opens, before anything else is on the screen.
    program.shot("opened")
    named = x.windows_named(TITLE, visible_only=False)
    assert len(named) == 1, f'{len(named)} windows titled "{TITLE}", expected one'
    ox, oy, ow, oh = opened.outer
    wx, wy, ww, wh = x.work_area()
    assert (ow, oh) == (OUTER_W, OUTER_H), \
        f"the window opens at outer {ow}x{oh}, not {OUTER_W}x{OUTER_H}: {opened}"
    # Centred to a pixel: half of an odd leftover either way.
    assert abs(2 * (ox - wx) - (ww - ow)) <= 1 and abs(2 * (oy - wy) - (wh - oh)) <= 1, \
        f"the window opens at ({ox},{oy}), not centred on the work area {ww}x{wh} at " \
        f"({wx},{wy}), which puts it at ({wx + (ww - ow) // 2},{wy + (wh - oh) // 2}): {opened}"
    note(f"opened at {opened}, centred on the work area {ww}x{wh} at ({wx},{wy})")
    reader.wait_for(program)
    with open(f"{desk.artefacts}/peer-stdout.log", "wb") as out, \
            open(f"{desk.artefacts}/peer-stderr.log", "wb") as err:
        desk.processes.start([stock_window, STOCK_TITLE], env=desk.environment, stdout=out,
                             stderr=err)
    stock = x.wait(lambda: x.framed_window(STOCK_TITLE), 10)
    if not stock:
        fail(f'no framed window titled "{STOCK_TITLE}" within 10 s from {stock_window}')
    # By its client's place: some window managers restore a window moved by its frame's place to
    # a place off by the frame.
    g = x.geometry(stock)
    desk.xdotool("windowmove", str(stock), str(g.fl), str(g.ft))
    settle()
    start_geometry = client(program.geometry())
    note(f"start: program {program.geometry()}; stock window {client(x.geometry(stock))}")
    assert program.geometry().outer[2:] == (OUTER_W, OUTER_H), \
        f"the window opens at another outer size than {OUTER_W}x{OUTER_H}: {program.geometry()}"
    assert kind(x.wm_state(program.win)) == "normal" and kind(x.wm_state(stock)) == "normal", \
        f"the windows do not open in the normal state: program {x.wm_state(program.win)}, " \
        f"stock window {x.wm_state(stock)}"

    # The figure held still, so that pictures of the window compare; then the focus to the stock
    # window, so that no caret blinks in the program's.
    activate(program.win)
    program.key("Pause")
    paused = lambda: any(t.role == "label" and t.name == "Dancing figure"
                         and ", paused" in t.description for t in reader.tree(program.pid))
    assert reader.wait(paused, 5), "the Pause key did not pause the figure"
    desk.xdotool("mousemove", "--sync", "2", "2")
    activate(stock)

    def steady():
        first = client_picture()
        time.sleep(0.6)
        return [first] if numpy.array_equal(first, client_picture()) else None

    held = x.wait(steady, 10)
    assert held, "the window's picture does not hold still"
    start_picture = held[0]
    save(start_picture, "start")
    boxes = client_controls()
    assert len(boxes) == 3, f"not the caption, the field and the figure: {boxes}"
    problem = unpainted(start_picture, boxes)
    assert problem is None, f"at start, the client area is not painted: {problem}"
    start_controls = reader.wait(controls, 5)
    assert start_controls, f"cannot read the controls' places: {reader.extents(program.pid)}"
    note(f"start: {start_controls}")

    failures = 0
    table = [f"{'step':<4} {'action':<12} {'expected':<11} {'program':<36} stock window"]
    stock_kind = "normal"
    for number, step in enumerate(steps, 1):
        name = f"{number}-{step}"
        want = expected(step, stock_kind)
        act(step, program.win)
        act(step, stock)
        app_look, stock_look = settle()
        app_state, stock_state = x.wm_state(program.win), x.wm_state(stock)
        app_geometry, stock_geometry = client(program.geometry()), client(x.geometry(stock))
        stock_kind = kind(stock_state)
        if stock_kind != want:
            fail(f"step {name}: {wm} left the stock window {stock_state}, not {want}: it does not "
                 "take this step")
        problems = []
        if app_state != stock_state:
            problems.append(f"state {app_state}, the stock window's {stock_state}")
        if want in ("maximised", "fullscreen"):
            if app_geometry != stock_geometry:
                problems.append(f"{app_geometry}, the stock window's {stock_geometry}")
            # The stock window, as large, covers it: its picture is the one the program drew
            # into its own pixmap (below).
            boxes = client_controls()
            if not x.wait(lambda: unpainted(client_picture(), boxes) is None, 5):
                save(client_picture(), f"{name}-client")
                problems.append("the client area is not painted: "
                                f"{unpainted(client_picture(), boxes)}")
        elif want == "minimised":
            if app_geometry != start_geometry:
                problems.append(f"{app_geometry}, at start {start_geometry}")
        else:
            if program.geometry().outer[2:] != (OUTER_W, OUTER_H) or app_geometry != start_geometry:
                problems.append(f"{program.geometry()}, at start {start_geometry}")
            program.shot(name)
            now = reader.wait(controls, 5)
            if not now:
                problems.append("cannot read the controls' places")
            elif now != start_controls:
                problems.append(f"controls moved: at start {start_controls}, now {now}")
            activate(stock)
            if not x.wait(lambda: numpy.array_equal(client_picture(), start_picture), 5):
                picture = client_picture()
                save(picture, f"{name}-client")
                differ = (picture.shape != start_picture.shape and "all") or \
                    int((picture != start_picture).any(axis=2).sum())
                problems.append(f"the client area does not look as at start: {differ} pixels differ")
        verdict = "FAILED" if problems else "ok"
        failures += bool(problems)
        for problem in problems:
            note(f"FAIL: step {name}: {problem}")
        table.append(f"{number:<4} {step:<12} {want:<11} {app_look:<36} {stock_look} {verdict}")
        note(f"step {name}: {verdict}; program {app_look}; stock window {stock_look}")
    with open(f"{desk.artefacts}/steps.txt", "w") as kept:
        kept.write("\n".join(table) + "\n")
    note("\n".join(table))
    assert failures == 0, \
        f"{failures} of {len(steps)} steps under {wm} went otherwise than for the stock window"
