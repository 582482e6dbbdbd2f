"""After the tests that start the program: none left a process of the build's programs running
(the program, wherever a test built or unpacked it, and the stock window)."""

import os

import psutil


PROGRAMS = ("quoltera", "stock_window")


def test_after_all_no_program_left_running(build):
    left = []
    for process in psutil.process_iter(["exe", "cmdline"]):
        exe, command = process.info["exe"], " ".join(process.info["cmdline"] or [])[:200]
        # Below the build folder, in a folder of it (a build or an unpacked package of a test).
        if exe and exe.startswith(build + "/") and os.path.basename(exe) in PROGRAMS \
                and os.path.dirname(exe) != build:
            left.append(f"{process.pid} ({exe}: {command})")
    assert not left, f"still running after the tests that started them: {left}"
