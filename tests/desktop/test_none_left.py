"""After the tests that start the program: none left a process of the build's programs running
(the program, wherever a test built or unpacked it, the picture recorder, the stock window)."""

import os

import pytest

PROGRAMS = ("quoltera", "frame_watch", "stock_window")


@pytest.fixture
def build(request):
    folder = request.config.getoption("build")
    assert folder and os.path.isdir(folder), f"no build folder {folder} (--build)"
    return os.path.realpath(folder)


def test_after_all_no_program_left_running(build):
    left = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{entry}/exe")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")[:200]
        except OSError:
            continue
        # Below the build folder, in a folder of it (a build or an unpacked package of a test).
        if exe.startswith(build + "/") and os.path.basename(exe) in PROGRAMS \
                and os.path.dirname(exe) != build:
            left.append(f"{entry} ({exe}: {command})")
    assert not left, f"still running after the tests that started them: {left}"
