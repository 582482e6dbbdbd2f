"""A person pauses the dance and resumes it, on the real program with real input: a click on the
figure, the Pause key, Ctrl+P and a screen reader's press of the figure, the keyboard focus in the
delay field throughout. Paused at 20 ms, the figure holds its frame for a second, drawn in a
colour of its own that no dancing frame has (not one pixel in the text's colour), at a contrast
of at least 3:1 against the window and a step lighter or darker than dancing; the field keeps its
text. Resumed, it dances again in the text's colour. The same holds in a dark palette, as a
desktop's dark theme gives it. A delay typed while paused sets the pace once resumed. Space in
the field and Ctrl+Shift+P change nothing: the figure dances on (or stays paused) and the delay
stays. The figure's tooltip and its press say what a click does now: pause while it dances,
resume while paused. The field's text, the tooltip and the press are reached as a screen reader
reaches them."""

import os
import time

import numpy
import pytest
from Xlib import X, error as xerror

from desk import contrast, fail, hex_colour, note, now_ms, pace, wait

WAYS = ("click", "pause-key", "ctrl-p", "screen-reader")


class Figure:
    """The program at 20 ms, its figure's picture and the ways to pause it."""

    def __init__(self, desk, reader, program):
        self.desk, self.reader, self.program = desk, reader, program
        program.type_delay(20)
        self.wait_field("20", "typing 20")
        self.region = program.figure_region()
        place = [e for e in reader.extents(program.pid) if e[0] == "label"
                 and e[1] == "Dancing figure"]
        if not place:
            fail(f"the figure's place is not known: {reader.extents(program.pid)}")
        _, _, x, y, w, h = place[0]
        self.centre = (x + w // 2, y + h // 2)
        self.text = None

    def field(self):
        return self.reader.field_text(self.program.pid)

    def wait_field(self, text, what):
        if not self.reader.wait(lambda: self.field() == text, 5):
            fail(f"{what} left the field showing {self.field()!r}")

    def assert_field(self, text, what):
        assert self.field() == text, f"{what}, the field shows {self.field()!r}, not {text}"

    def inks(self, name, want=None):
        """The figure's picture now, kept as NAME.png: its commonest colour (the window's), the
        colour that stands out most from it, the contrast of the two (to two decimals, as it is
        reported), and whether any pixel has the colour WANT."""
        picture = self.program.picture(self.region)
        picture.save(f"{self.desk.artefacts}/{name}.png")
        colours, counts = numpy.unique(numpy.asarray(picture).reshape(-1, 3), axis=0,
                                       return_counts=True)
        colours = [tuple(int(c) for c in colour) for colour in colours]
        background = colours[int(counts.argmax())]
        ink = max(colours, key=lambda c: contrast(c, background))
        holds = want is not None and want in colours
        return background, ink, round(contrast(ink, background), 2), holds

    def text_colour(self):
        """The colour the dancing figure is drawn in, the same in five frames."""
        inks = []
        for frame in range(1, 6):
            inks.append(self.inks(f"dancing-{frame}")[1])
            time.sleep(0.05)
        others = {hex_colour(i) for i in inks if i != inks[0]}
        assert not others, f"the dancing figure is drawn in {hex_colour(inks[0])} and in {others}"
        self.text = inks[0]
        return self.text

    def paused_look(self, name):
        """The paused figure is drawn in a colour of its own: not one pixel in the text's colour,
        readable against the window and a step away from the text's colour. Text as large as the
        figure needs 3:1 to be read; the program keeps 4.5:1, and a fade toward another colour
        than the window's own (the palette's base, say) gives less in the dark palette."""
        background, ink, ratio, holds = self.inks(name, self.text)
        step = round(contrast(ink, self.text), 2)
        note(f"{name}: the figure in {hex_colour(ink)} on {hex_colour(background)}, contrast "
             f"{ratio}:1, {step}:1 against the text's {hex_colour(self.text)}")
        assert not holds, f"{name}: the paused figure has pixels in the text's colour, as a dancing frame has"
        assert ratio >= 4.5, f"{name}: the paused figure's contrast is {ratio}:1, less than 4.5:1"
        assert step >= 1.5, f"{name}: the paused figure's colour is hardly apart from the text's ({step}:1)"

    def dancing_look(self, name):
        ink = self.inks(name)[1]
        assert ink == self.text, \
            f"{name}: the dancing figure is drawn in {hex_colour(ink)}, not in {hex_colour(self.text)}"

    def dancing(self, name):
        """The figure changes five times within 3 s."""
        return pace(self.program.record(name, self.region, 5, 3000)).changes >= 5

    def still(self, name):
        """Once the faded figure that the pause draws has landed (not one pixel left in the text's
        colour), the figure stays for a second, fifty delays at 20 ms."""
        text = numpy.array(self.text)
        faded = lambda: not (numpy.asarray(self.program.picture(self.region)) == text).all(
            axis=2).any()
        if not wait(faded, 5, 0.02):
            fail(f"{name}: 5 s on, the figure is still drawn in the text's colour")
        return pace(self.program.record(name, self.region, 1, 1000)).changes == 0

    def toggle(self, way):
        """Pauses or resumes the dance as a person would."""
        if way == "click":
            # Click, then away at once, before the figure's tooltip would cover it.
            self.desk.xdotool("mousemove", "--sync", str(self.centre[0]), str(self.centre[1]),
                              "click", "1", "mousemove", "--sync", "2", "2")
        elif way == "pause-key":
            self.program.key("Pause")
        elif way == "ctrl-p":
            self.program.key("ctrl+p")
        elif way == "screen-reader":
            self.reader.press(self.program.pid)
        else:
            fail(f"no way {way} to pause")

    def press_says(self, description, state):
        actions = self.reader.actions(self.program.pid)
        assert actions == [("Press", description)], f"{state}, the figure's actions are {actions}"


@pytest.fixture
def figure(desk, reader):
    program = desk.start_program()
    program.wait_settled()
    reader.wait_for(program)
    return Figure(desk, reader, program)


def dancing_at_20ms(figure):
    figure.program.wait_focused()
    assert figure.dancing("start"), "the figure does not dance at 20 ms"
    note(f"dancing, the figure is drawn in {hex_colour(figure.text_colour())}")


@pytest.mark.parametrize("way", WAYS)
def test_pause_by_click_keys_or_screen_reader_figure_holds_faded_and_readable(figure, way):
    program = figure.program
    dancing_at_20ms(figure)
    figure.press_says("Pause the dance", "dancing")
    figure.toggle(way)
    assert figure.still(f"paused-{way}"), f"paused by {way}, the figure still moves"
    program.shot(f"paused-{way}")
    figure.paused_look(f"paused-look-{way}")
    figure.assert_field("20", f"paused by {way}")
    figure.press_says("Resume the dance", "paused")
    figure.toggle(way)
    assert figure.dancing(f"resumed-{way}"), f"resumed by {way}, the figure does not dance"
    figure.dancing_look(f"resumed-look-{way}")
    figure.assert_field("20", f"resumed by {way}")
    figure.press_says("Pause the dance", "resumed")
    note(f"{way} pauses and resumes")


def test_pause_space_and_ctrl_shift_p_change_nothing_a_delay_typed_paused_sets_the_pace(figure):
    program = figure.program
    dancing_at_20ms(figure)
    # Space in the field and Ctrl+Shift+P change nothing, dancing or paused.
    for key in ("space", "ctrl+shift+p"):
        program.key(key)
        assert figure.dancing(f"{key}-dancing"), f"{key} in the field stopped the dance"
        figure.assert_field("20", f"after {key}")
    figure.toggle("pause-key")
    assert figure.still("paused-before-space"), "paused by the Pause key, the figure still moves"
    for key in ("space", "ctrl+shift+p"):
        program.key(key)
        assert figure.still(f"{key}-paused"), f"{key} in the field resumed the dance"
        figure.assert_field("20", f"after {key}")
    note("Space and Ctrl+Shift+P change nothing")

    # A delay typed while paused sets the pace once resumed.
    program.type_delay(500)
    figure.wait_field("500", "typing 500 while paused")
    assert figure.still("typed-while-paused"), "typing a delay resumed the dance"
    figure.toggle("ctrl-p")
    program.check_pace("resumed-at-500", 500)


def tooltip_up(desk, program):
    """A window of the program's own that the window manager does not frame is shown: its
    tooltip."""
    for window in desk.x.root.query_tree().children:
        try:
            kind = window.get_wm_class()
            attributes = window.get_attributes()
        except xerror.XError:
            continue
        if (window.id != program.win and kind and "quoltera" in kind
                and attributes.override_redirect and attributes.map_state == X.IsViewable):
            return True
    return False


def test_pause_tooltip_says_what_a_click_does_dark_palette_faded_too(desk, reader, figure):
    program = figure.program

    # Resting over the figure, the pointer brings up its tooltip, whose words a screen reader
    # reads. It says what a click does now: dancing, pause; paused, resume.
    def hover_figure():
        desk.xdotool("mousemove", "--sync", "2", "2")
        assert desk.x.wait(lambda: not tooltip_up(desk, program), 5), "the tooltip does not go"
        x, y = figure.centre
        desk.xdotool("mousemove", "--sync", str(x), str(y), "sleep", "0.2", "mousemove", "--sync",
                     str(x + 2), str(y + 2))
        assert desk.x.wait(lambda: tooltip_up(desk, program), 5), "no tooltip over the figure"

    for state, words in (("dancing", "Click, or press Pause or Ctrl+P, to pause the dance"),
                         ("paused", "Click, or press Pause or Ctrl+P, to resume the dance")):
        if state == "paused":
            figure.toggle("pause-key")
        hover_figure()
        says = lambda: any(t.role == "tool tip" and t.name == words
                           for t in reader.tree(program.pid))
        assert reader.wait(says, 5), f'{state}, the tooltip does not say "{words}": ' \
            f"{[t for t in reader.tree(program.pid) if t.role == 'tool tip']}"
        desk.shot_screen(f"tooltip-{state}")
    note("the tooltip says what a click does now")

    # In a dark palette, as a desktop's dark theme gives it (here a KDE colour scheme of light
    # text on a dark window, which Qt reads from the desktop's settings), the paused figure
    # stands apart too.
    desk.x.close_window(program.win)
    assert program.wait_exit(now_ms(), 5000) == 0, "the program did not end with 0 when closed"
    theme = os.path.join(desk.artefacts, "dark-theme")
    os.makedirs(theme, exist_ok=True)
    with open(os.path.join(theme, "kdeglobals"), "w") as scheme:
        for group, background in (("Window", "49,54,59"), ("Button", "49,54,59"),
                                  ("View", "27,30,32"), ("Selection", "61,174,233")):
            scheme.write(f"[Colors:{group}]\nBackgroundNormal={background}\n"
                         "ForegroundNormal=252,252,252\n\n")
    program = desk.start_program(environment={"XDG_CONFIG_HOME": theme,
                                              "QT_QPA_PLATFORMTHEME": "kde",
                                              "KDE_SESSION_VERSION": "5"})
    program.wait_settled()
    reader.wait_for(program)
    dark = Figure(desk, reader, program)
    assert dark.dancing("dark-start"), "in the dark palette, the figure does not dance at 20 ms"
    text = dark.text_colour()
    note(f"in the dark palette, the dancing figure is drawn in {hex_colour(text)}")
    assert contrast(text, (0, 0, 0)) > 10, \
        f"the dark palette did not take: the text is {hex_colour(text)}"
    dark.toggle("pause-key")
    assert dark.still("dark-paused"), "in the dark palette, paused, the figure still moves"
    dark.paused_look("dark-paused-look")
    program.shot("dark-paused")
    dark.toggle("pause-key")
    assert dark.dancing("dark-resumed"), "in the dark palette, resumed, the figure does not dance"
    dark.dancing_look("dark-resumed-look")
