"""The window is found by its exact title, has the layout's outer size and is centred on the
screen."""

from desk import OUTER_H, OUTER_W, SCREEN_H, SCREEN_W, TITLE, note


def test_window_found_by_title_centred_at_outer_size(desk):
    screen = desk.x.display.screen()
    assert (screen.width_in_pixels, screen.height_in_pixels) == (SCREEN_W, SCREEN_H), \
        "the private screen has another size"
    program = desk.start_program()
    geometry = program.wait_settled()
    desk.shot_screen("screen")
    program.shot("window")
    note(str(geometry))

    problems = []
    named = desk.x.windows_named(TITLE, visible_only=False)
    if len(named) != 1:
        problems.append(f'{len(named)} windows titled "{TITLE}", expected one')
    ox, oy, ow, oh = geometry.outer
    if (ow, oh) != (OUTER_W, OUTER_H):
        problems.append(f"outer size is {ow}x{oh}, expected {OUTER_W}x{OUTER_H}")
    # Centred means the outer frame's left/top at half the free space, within 2 px (the vertical
    # half is 234.5, so compare doubled values).
    if abs(2 * ox - (SCREEN_W - OUTER_W)) > 4 or abs(2 * oy - (SCREEN_H - OUTER_H)) > 4:
        problems.append(f"the outer frame is at ({ox},{oy}), expected centred at about "
                        f"({(SCREEN_W - OUTER_W) // 2},{(SCREEN_H - OUTER_H) // 2})")
    assert not problems, "; ".join(problems)
