"""The tests judge the paused figure's colours by a contrast ratio of their own (desk.contrast);
it must be the program's own reckoning, or a test could pass a colour the program would not pick
or fail one it rightly picked."""

import random
import subprocess

from desk import contrast, hex_colour

PAIRS = [
    ((0, 0, 0), (255, 255, 255)),  # the extremes: 21
    ((255, 255, 255), (0, 0, 0)),  # either way round
    ((128, 128, 128), (128, 128, 128)),  # alike: 1
    ((0x6C, 0x6C, 0x6C), (0xEF, 0xEF, 0xEF)),  # the light palette's paused figure
    ((0x9B, 0x9E, 0xA0), (0x31, 0x36, 0x3B)),  # the dark palette's
    ((0xFC, 0xFC, 0xFC), (0x1B, 0x1E, 0x20)),  # the dark palette's text on its base
    ((10, 10, 10), (11, 11, 11)),  # where the luminance curve is a straight line
    ((255, 0, 0), (0, 255, 0)),  # the channels' weights
    ((0, 0, 255), (0, 0, 0)),
]


def test_contrast_the_tests_reckon_it_as_the_program_does(contrast_probe):
    shuffled = random.Random(35)
    pairs = PAIRS + [tuple(tuple(shuffled.randrange(256) for _ in range(3)) for _ in range(2))
                     for _ in range(500)]
    lines = "".join(f"{hex_colour(a)} {hex_colour(b)}\n" for a, b in pairs)
    done = subprocess.run([contrast_probe], input=lines, capture_output=True, text=True, check=True)
    theirs = [float(line) for line in done.stdout.split()]
    assert len(theirs) == len(pairs)
    differ = [(hex_colour(a), hex_colour(b), contrast(a, b), t)
              for (a, b), t in zip(pairs, theirs) if abs(contrast(a, b) - t) > 1e-9]
    assert not differ, f"the tests' and the program's contrast differ: {differ[:10]}"
