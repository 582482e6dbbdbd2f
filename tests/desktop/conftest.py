"""Fixtures of the desktop tests: the program's private screen with its window manager (desk), and
what a test built beside the program needs. The build runs each test as a test of its own, with
the paths below (tests/desktop/CMakeLists.txt)."""

import faulthandler
import glob
import os
import signal
import time

import pytest

import desk as desktop


def pytest_addoption(parser):
    group = parser.getgroup("desktop")
    group.addoption("--program", help="the program under test")
    group.addoption("--artefacts", help="where the test leaves its screenshots and logs")
    group.addoption("--icon-dir", help="the renderings of the icon, SIZE.png")
    group.addoption("--stock-window", help="a window of Qt's stock widgets")
    group.addoption("--desktop-file", help="the program's launcher")
    group.addoption("--contrast-probe", help="the program's contrast reckoning (contrast_probe)")
    group.addoption("--label-probe", help="the label beside a stock one, read back (label_probe)")
    group.addoption("--build", help="the build folder whose programs none may leave running")


# A test that has not ended TEARDOWN_S + DUMP_S seconds before the build would end it
# (run_test.py's DESK_DEADLINE) is failed by pytest-timeout, at SIGALRM, so that its fixtures stop
# what it started and the report shows where it waited. A wait inside C code (GLib's main loop, a
# blocking call) lets no signal handler run: DUMP_S seconds before the deadline faulthandler then
# writes where every thread is and ends pytest, and run_test.py takes down what is left.
TEARDOWN_S = 20
DUMP_S = 5


def pytest_configure(config):
    # pyatspi's own calls of what its library now calls by other names: nothing of the tests'.
    config.addinivalue_line("filterwarnings", "ignore::DeprecationWarning:pyatspi")
    if not config.pluginmanager.hasplugin("timeout"):
        raise pytest.UsageError("the desktop tests end a hung test with pytest-timeout (Debian "
                                "package python3-pytest-timeout); scripts/deps installs it")
    # The build's timeout ends a test with TERM: let the fixtures stop what it started.
    def interrupted(number, frame):
        raise KeyboardInterrupt(f"signal {number}")

    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_protocol(item):
    deadline = os.environ.get("DESK_DEADLINE")
    if deadline:
        left = float(deadline) - time.monotonic()
        item.add_marker(pytest.mark.timeout(max(1, left - TEARDOWN_S - DUMP_S), method="signal"))
        faulthandler.dump_traceback_later(max(2, left - DUMP_S), exit=True)
    yield
    if deadline:
        faulthandler.cancel_dump_traceback_later()


# The exit status of a run whose only skips are tests that cannot run on this machine (desk's
# cannot_run), which the build reports as not run (SKIP_RETURN_CODE, tests/desktop/CMakeLists.txt).
CANNOT_RUN_STATUS = 77


def _skips(reporter):
    """The skipped tests' reasons: (those that cannot run here, the others)."""
    reasons = [str(report.longrepr[2]) if isinstance(report.longrepr, tuple)
               else str(report.longrepr) for report in reporter.stats.get("skipped", [])]
    cannot = [r for r in reasons if desktop.CANNOT_RUN in r]
    return cannot, [r for r in reasons if desktop.CANNOT_RUN not in r]


def pytest_terminal_summary(terminalreporter):
    # A test that was skipped proved nothing: the run fails (as one that found no test does),
    # unless the machine does not let it run at all.
    cannot, others = _skips(terminalreporter)
    if others:
        terminalreporter.write_line("FAIL: a desktop test was skipped")
    for reason in cannot:
        terminalreporter.write_line(f"NOT RUN: {reason}")


def pytest_sessionfinish(session, exitstatus):
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if exitstatus != 0 or reporter is None:
        return
    cannot, others = _skips(reporter)
    if others:
        session.exitstatus = 1
    elif cannot and not reporter.stats.get("passed"):
        session.exitstatus = CANNOT_RUN_STATUS


def _option(request, name, holds=None, what=None):
    """The option NAME's value, which the build passes; it fails the test unless HOLDS(value)
    (that it is WHAT)."""
    value = request.config.getoption(name)
    option = "--" + name.replace("_", "-")
    if not value:
        pytest.fail(f"the test needs {option} (the build passes it)")
    if holds is not None and not holds(value):
        pytest.fail(f"{option}={value} is not {what}")
    return value


def _built(request, name, target):
    return _option(request, name, lambda path: os.access(path, os.X_OK),
                   f"a program that is built (target {target})")


@pytest.fixture(scope="session")
def artefacts(request):
    return _option(request, "artefacts")


@pytest.fixture(scope="session")
def program(request):
    return _built(request, "program", "quoltera")


@pytest.fixture
def wm(request):
    """The window manager: openbox, unless a test runs under each of several."""
    return getattr(request, "param", "openbox")


@pytest.fixture
def desk_without_screen(request, program, artefacts, wm):
    """The test's artefacts and processes, with no screen started yet."""
    d = desktop.Desk(program, artefacts, wm)
    yield d
    d.close()


@pytest.fixture
def desk(desk_without_screen):
    """A private X screen with the window manager, ready for the program."""
    desk_without_screen.start_screen()
    return desk_without_screen


@pytest.fixture
def stock_window(request):
    return _built(request, "stock_window", "stock_window")


@pytest.fixture
def contrast_probe(request):
    return _built(request, "contrast_probe", "contrast_probe")


@pytest.fixture
def label_probe(request):
    return _built(request, "label_probe", "label_probe")


@pytest.fixture
def launcher(request):
    return _option(request, "desktop_file", os.path.isfile, "the program's launcher")


@pytest.fixture
def icon_dir(request):
    return _option(request, "icon_dir", lambda folder: glob.glob(os.path.join(folder, "*.png")),
                   "a folder of the icon's renderings (SIZE.png)")


@pytest.fixture
def build(request):
    return os.path.realpath(_option(request, "build", os.path.isdir, "a build folder"))


@pytest.fixture
def reader(desk):
    """The accessibility bus, up before the program starts, and a screen reader's connection."""
    import atspi_reader
    return atspi_reader.Reader(desk)


@pytest.fixture
def more_desks(request, program, artefacts, wm):
    """Screens of their own for a test that works on several side by side: more_desks(NAME) is a
    Desk with its screen up, its artefacts in ARTEFACTS/NAME."""
    made = []

    def make(name):
        d = desktop.Desk(program, os.path.join(artefacts, name), wm)
        made.append(d)
        d.start_screen()
        return d

    yield make
    for d in made:
        d.close()
