"""The window carries the program's icon for the window manager and task bars (_NET_WM_ICON): the
drawing at every rendered size, pixel for pixel."""

import glob
import os

from PIL import Image

from desk import note


def icons(values):
    """The icons of a _NET_WM_ICON value: {(width, height): ARGB pixels}."""
    found = {}
    at = 0
    while at + 2 <= len(values):
        w, h = values[at], values[at + 1]
        found[(w, h)] = values[at + 2:at + 2 + w * h]
        at += 2 + w * h
    return found


def differences(rendering, argb):
    """Pixels of the rendering (RGBA) that the window's ARGB pixels of its size do not match: the
    alpha of every pixel must match, and the colour of every opaque one (the platform keeps pixels
    premultiplied, which may shift the colour of a translucent edge pixel by a step)."""
    bad = 0
    for (r, g, b, a), pixel in zip(rendering.getdata(), argb):
        pa, pr, pg, pb = pixel >> 24 & 255, pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255
        if pa != a or (a == 255 and (pr, pg, pb) != (r, g, b)):
            bad += 1
    return bad


def test_window_carries_the_icon_at_every_size(desk, icon_dir):
    program = desk.start_program()
    program.shot("window")
    values = desk.x.property(program.win, "_NET_WM_ICON")
    assert values, "the window has no _NET_WM_ICON"
    found = icons([int(v) for v in values])
    note(f"sizes in _NET_WM_ICON: {sorted(found)}")
    problems = []
    for png in sorted(glob.glob(os.path.join(icon_dir, "*.png"))):
        size = int(os.path.basename(png).removesuffix(".png"))
        if (size, size) not in found:
            problems.append(f"no {size}x{size} icon in _NET_WM_ICON (has {sorted(found)})")
            continue
        with Image.open(png) as image:
            rendering = image.convert("RGBA")
        if rendering.size != (size, size):
            problems.append(f"{png} is {rendering.size}, not {size}x{size}")
            continue
        bad = differences(rendering, found[(size, size)])
        if bad:
            problems.append(f"the {size}x{size} icon differs from {png} in {bad} pixels")
        else:
            note(f"{size}x{size}: as rendered")
    assert not problems, "; ".join(problems)
