"""The figure's label repaints only the glyphs that differ from one frame to the next. What the X
server holds of it after each frame must be, pixel for pixel, what a stock QLabel draws of the
same text: label_probe shows both side by side on a private X screen, through every pair of
consecutive frames in three sizes, paused and resumed, in a light and in a dark palette, and reads
both back from the server after each step. At device pixel ratios 1 and 2, with the pixels sent
through the X connection's socket (as the program sends them) and through shared memory."""

import os
import subprocess

import pytest

import desk as desktop


@pytest.mark.parametrize("transport", ["socket", "shared-memory"])
@pytest.mark.parametrize("palette", ["light", "dark"])
@pytest.mark.parametrize("ratio", [1, 2])
def test_label_every_frame_pair_as_a_stock_label_draws_it(label_probe, artefacts, ratio, palette,
                                                          transport):
    folder = os.path.join(artefacts, f"ratio{ratio}-{palette}-{transport}")
    os.makedirs(folder, exist_ok=True)
    processes = desktop.Processes()
    try:
        _, display = desktop.start_xvfb(processes, os.path.join(folder, "xvfb.log"),
                                        "-screen", "0", "2400x1400x24")
        environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                           QT_SCALE_FACTOR=str(ratio), XDG_RUNTIME_DIR=desktop.private_folder())
        environment.pop("WAYLAND_DISPLAY", None)
        environment.pop("QT_XCB_NO_MITSHM", None)
        if transport == "socket":
            environment["QT_XCB_NO_MITSHM"] = "1"
        done = subprocess.run([label_probe, folder, palette], env=environment, capture_output=True,
                              text=True, timeout=90)
    finally:
        processes.close()
    with open(os.path.join(folder, "probe.log"), "w") as log:
        log.write(done.stdout + done.stderr)
    assert done.returncode == 0, (f"at ratio {ratio} in the {palette} palette through {transport}, "
                                  "the label differs from a stock one: "
                                  f"{done.stdout[-1500:]}{done.stderr[-1500:]}")
    assert "all alike" in done.stdout.splitlines()[-1]
    compared = sum(line.startswith("same ") for line in done.stdout.splitlines())
    assert compared > 70, f"only {compared} steps were compared"
