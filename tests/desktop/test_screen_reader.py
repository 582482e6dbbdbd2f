"""A screen reader, through AT-SPI, finds the window as a frame named by its title; the figure with
its description; the delay field as a spin button named "Delay (ms):" by its caption, with value
200, minimum 20, maximum 5000 and step 10; and no unnamed button. One wheel notch up over the
field makes it 210; it hears the Up key's step to 220 announced; setting the value to 500 through
AT-SPI shows 500 and slows the dance to 500 ms a frame. At 20 ms the figure, named "Dancing
figure", sends no name change in 6 s while it dances; the Pause key is announced once, as its
description that says it is paused and how to resume, and resuming once. Written through AT-SPI,
1e12 shows 5000, -1e12 shows 20 and the text "abc" is refused."""

from atspi_reader import DANCING, PAUSED
from desk import FIELD_H, FIELD_LEFT, FIELD_TOP, FIELD_W, TITLE, note, pace


def test_screen_reader_finds_the_frame_and_a_named_spin_button_and_sets_the_delay(desk, reader):
    program = desk.start_program()
    program.wait_settled()
    reader.wait_for(program)
    pid = program.pid
    tree = reader.tree(pid)
    with open(f"{desk.artefacts}/tree.txt", "w") as kept:
        kept.write("\n".join(map(str, tree)) + "\n")
    note("accessible tree:\n" + "\n".join(map(str, tree)))

    def some(what, condition):
        assert any(condition(t) for t in tree), f"the screen reader finds no {what}"

    some(f'frame named "{TITLE}"', lambda t: t.role == "frame" and t.name == TITLE)
    some('figure named "Dancing figure", described as a dancing figure and how to pause it',
         lambda t: t.role == "label" and t.name == "Dancing figure" and t.description == DANCING)
    some('spin button named "Delay (ms):" showing 200, value 200, from 20 to 5000 in steps of 10',
         lambda t: t.role == "spin button" and t.name == "Delay (ms):"
         and t.value == (200, 20, 5000, 10) and t.text == "200")
    some("spin button labelled by its caption",
         lambda t: t.role == "spin button" and t.labelled_by == ["Delay (ms):"])
    unnamed = [t for t in tree if "button" in t.role and t.role != "spin button" and not t.name]
    assert not unnamed, f"unnamed buttons: {unnamed}"

    def shows(value):
        return lambda: reader.field(pid) == ((value, 20, 5000, 10), str(value))

    # One notch of the wheel over the middle of the field.
    g = program.geometry()
    desk.xdotool("mousemove", "--sync", str(g.cx + FIELD_LEFT + FIELD_W // 3),
                 str(g.cy + FIELD_TOP + FIELD_H // 2), "click", "4")
    assert reader.wait(shows(210), 5), \
        f"one wheel notch up did not turn 200 into 210: {reader.field(pid)}"

    # The Up key's step is announced.
    program.wait_focused()
    field = reader.spin_button(pid)
    heard = []

    def on_value(event):
        if event.source == field:
            heard.append(event.source.queryValue().currentValue)

    reader.listen({"object:property-change:accessible-value": on_value}, 2.3, 0.3,
                  lambda: program.key("Up"))
    note(f"heard after the Up key: {heard}")
    assert heard == [220], "the Up key's step was not announced once as 220"

    # Set through the screen reader, the delay is shown and taken.
    reader.set_value(pid, 500)
    assert reader.wait(shows(500), 5), "after setting 500 through AT-SPI the field does not show 500"
    program.shot("set-500")
    program.check_pace("set-500", 500)

    # At 20 ms the figure dances for 6 s without a name change, as a listener on the bus counts;
    # then the Pause key is announced once, through the figure's description.
    program.type_delay(20)
    assert reader.wait(shows(20), 5), "typing 20 did not set the delay to 20"
    application = reader.application(pid)
    dancer = reader.figure(pid)
    names = {"figure": 0, "other": 0}
    descriptions = []
    pressed = []

    def on_name(event):
        if not pressed and event.host_application == application:
            names["figure" if event.source == dancer else "other"] += 1

    def on_description(event):
        if pressed and event.source == dancer:
            descriptions.append(event.source.description)

    def press_pause():
        pressed.append(True)
        program.key("Pause")

    region = program.figure_region()
    recorded = program.record_meanwhile("samples-20", region, 1000, 5500)
    reader.listen({"object:property-change:accessible-name": on_name,
                   "object:property-change:accessible-description": on_description}, 8, 6,
                  press_pause)
    seen = pace(recorded())
    note(f"heard over 6 s at 20 ms: {names}; at the Pause key: {descriptions}")
    note(f"meanwhile at 20 ms: {seen}")
    assert seen.changes >= 20, \
        "the figure hardly changed in 5.5 s at 20 ms: it did not dance while the listener listened"
    assert names["figure"] == 0, f"the figure sent name changes while it danced: {names}"
    assert descriptions == [PAUSED], "pausing was not announced once"
    assert any(t.role == "label" and t.name == "Dancing figure" and t.description == PAUSED
               for t in reader.tree(pid)), "the paused figure is not found by its name and description"
    program.shot("paused")
    descriptions.clear()
    reader.listen({"object:property-change:accessible-description": on_description}, 2.5, 0.5,
                  lambda: program.key("Pause"))
    note(f"heard at the Pause key again: {descriptions}")
    assert descriptions == [DANCING], "resuming was not announced once"

    # Values and text written as a screen reader writes them land where the field's rules say.
    for written, shown in (("1e12", 5000), ("-1e12", 20), ("inf", 5000), ("-inf", 20)):
        reader.set_value(pid, written)
        assert reader.wait(shows(shown), 5), \
            f"after setting {written} through AT-SPI the field does not show {shown}: {reader.field(pid)}"
    reader.set_text(pid, "abc")
    assert reader.wait(shows(20), 1), \
        f"setting the text abc through AT-SPI was not refused: {reader.field(pid)}"
    assert not any("abc" in (t.text or "") for t in reader.tree(pid)), \
        "the field took the text abc from AT-SPI"
