"""The program as a screen reader meets it, through AT-SPI, over one connection that the test holds
(pyatspi) in the test's own session bus (the build runs such tests inside dbus-run-session).

libatspi keeps what it has read of an application; a test that reads the same field again must see
the program's answer of now, so the application's cache is switched off and every read starts by
dropping what is left."""

import dataclasses
import os
import subprocess

from desk import fail, wait

DANCING = "dancing figure; click, or press Pause or Ctrl+P, to pause the dance"
PAUSED = "dancing figure, paused; click, or press Pause or Ctrl+P, to resume the dance"


@dataclasses.dataclass
class Thing:
    """One object of the window's accessible tree, as a screen reader reads it."""
    role: str
    name: str
    description: str
    value: tuple  # (current, minimum, maximum, step), () without the value interface
    text: str  # None without the text interface
    labelled_by: list


def _session_bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(bus, destination, path, interface, method, arguments=None):
    from gi.repository import Gio
    try:
        return bus.call_sync(destination, path, interface, method, arguments, None,
                             Gio.DBusCallFlags.NO_AUTO_START, 2000, None).unpack()
    except Exception:
        return None


def _events(timeout):
    """Returns once the main context has run what came (a bus's message, an event of the
    accessibility bus's), or after TIMEOUT seconds."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    fired = []
    tick = GLib.timeout_add(max(1, int(timeout * 1000)), lambda: fired.append(True) and False)
    context.iteration(True)
    if not fired:
        GLib.source_remove(tick)
    while context.pending():
        context.iteration(False)


def start_bus(desk):
    """Starts the accessibility bus in the test's session bus and has the program join it when
    started (desk's environment); returns once the bus is up."""
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        fail("the test reads the program as a screen reader does: run it inside "
             "dbus-run-session")
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(launcher, os.X_OK):
        fail(f"{launcher} is missing (Debian package at-spi2-core); scripts/deps installs it")
    # A runtime folder of its own, where its socket is.
    runtime = desk.folder()
    log = open(os.path.join(desk.artefacts, "atspi.log"), "wb")
    with log:
        bus_process = desk.processes.start(
            [launcher, "--launch-immediately"],
            env={**desk.environment, "XDG_RUNTIME_DIR": runtime}, stdout=log,
            stderr=subprocess.STDOUT)
    # Up when it owns its name on the session bus and its address is the socket in its own
    # runtime folder. Asking the name's owner before it has one would have the session bus
    # start another launcher for it, with the session bus's environment: no display and no
    # runtime folder, so its socket would be ~/.cache/at-spi/bus, the same for every test
    # running at the time, and each test's end would take it from the others.
    bus = _session_bus()
    from gi.repository import GLib

    def up():
        owned = _call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus", "NameHasOwner",
                      GLib.Variant("(s)", ("org.a11y.Bus",)))
        if not owned or not owned[0]:
            return False
        address = _call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")
        return bool(address) and f"unix:path={runtime}/" in address[0]

    # Asked again each time a name on the session bus changes hands, and every 0.1 s.
    watch = bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus",
                                 "NameOwnerChanged", "/org/freedesktop/DBus", None, 0,
                                 lambda *event: None)
    try:
        if not wait(up, 10, 0.1, _events):
            with open(os.path.join(desk.artefacts, "atspi.log"), errors="replace") as f:
                fail(f"the accessibility bus did not come up: {f.read()}")
    finally:
        bus.signal_unsubscribe(watch)
    desk.environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return bus_process


class Reader:
    """Starts the accessibility bus (start_bus) and reads and drives the program as a screen
    reader does."""

    def __init__(self, desk):
        self.desk = desk
        self.bus_process = start_bus(desk)
        # Only now: the library asks for the bus's address as it starts.
        import pyatspi
        from gi.repository import GLib
        from gi.repository import Atspi
        self.pyatspi = pyatspi
        self.Atspi = Atspi
        self.GLib = GLib
        self._applications = {}

    # Reading

    def _pump(self):
        context = self.GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def find(self, pid):
        """The application of process PID on the bus, its cache off; None if it is not there."""
        self._pump()
        desktop = self.pyatspi.Registry.getDesktop(0)
        desktop.clear_cache()
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            try:
                if application is not None and application.get_process_id() == pid:
                    application.set_cache_mask(self.Atspi.Cache.NONE)
                    self._applications[pid] = application
                    return application
            except Exception:
                continue
        return None

    def application(self, pid):
        application = self._applications.get(pid) or self.find(pid)
        if application is None:
            fail(f"no application of process {pid} is on the accessibility bus")
        application.clear_cache()
        return application

    def wait_for(self, program, seconds=10):
        """Waits until the program's window is on the bus (its frame named by its title)."""
        def window():
            application = self.find(program.pid)
            return application is not None and any(
                t.role == "frame" for t in self.tree(program.pid))

        if not self.wait(window, seconds, events=("window:create", "object:children-changed")):
            fail("the program's window is not on the accessibility bus")

    def objects(self, accessible):
        yield accessible
        for index in range(accessible.childCount):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                yield from self.objects(child)

    def describe(self, accessible):
        value, text = (), None
        try:
            v = accessible.queryValue()
            value = (v.currentValue, v.minimumValue, v.maximumValue, v.minimumIncrement)
        except NotImplementedError:
            pass
        try:
            t = accessible.queryText()
            text = t.getText(0, t.characterCount)
        except NotImplementedError:
            pass
        labels = [target.name
                  for relation in accessible.getRelationSet()
                  if relation.getRelationType() == self.pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        return Thing(accessible.getRoleName(), accessible.name, accessible.description, value,
                     text, labels)

    def tree(self, pid):
        """Every object of the program's accessible tree, described."""
        return [self.describe(a) for a in self.objects(self.application(pid))]

    def extents(self, pid):
        """Where each object is: (role, name, x, y, w, h) in the program's logical pixels."""
        found = []
        for accessible in self.objects(self.application(pid)):
            try:
                box = accessible.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            except NotImplementedError:
                continue
            found.append((accessible.getRoleName(), accessible.name, box.x, box.y, box.width,
                          box.height))
        return found

    def places(self, pid, title):
        """The controls' places: (role, name, x, y, w, h) relative to the window's frame (the
        frame named TITLE), read the same twice running, so not caught while the layout moves;
        None if they are not."""
        def read():
            found = self.extents(pid)
            frame = [e for e in found if e[0] == "frame" and e[1] == title]
            if not frame:
                return None
            ox, oy = frame[0][2:4]
            return [(role, name, x - ox, y - oy, w, h) for role, name, x, y, w, h in found
                    if role not in ("application", "frame")]

        first = read()
        return first if first is not None and first == read() else None

    def spin_button(self, pid):
        for accessible in self.objects(self.application(pid)):
            if accessible.getRoleName() == "spin button":
                return accessible
        fail("the program has no spin button")

    def figure(self, pid):
        for accessible in self.objects(self.application(pid)):
            if accessible.getRoleName() == "label" and accessible.name == "Dancing figure":
                return accessible
        fail('the program has no figure (a label named "Dancing figure")')

    def field(self, pid):
        """The spin button's (value, text)."""
        return next(((t.value, t.text) for t in self.tree(pid) if t.role == "spin button"),
                    None)

    def field_text(self, pid):
        field = self.field(pid)
        return field and field[1]

    # Doing

    def set_value(self, pid, value):
        self.spin_button(pid).queryValue().currentValue = float(value)

    def set_text(self, pid, text):
        self.spin_button(pid).queryEditableText().setTextContents(text)

    def actions(self, pid):
        """The figure's actions, (name, description) each."""
        action = self.figure(pid).queryAction()
        return [(action.getName(i), action.getDescription(i)) for i in range(action.nActions)]

    def press(self, pid):
        """Does the figure's action "Press", as a switch device does."""
        action = self.figure(pid).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names or not action.doAction(names.index("Press")):
            fail("the screen reader could not press the figure")

    # Waiting and listening

    def wait(self, condition, seconds, events=("object:property-change",
                                               "object:text-changed")):
        """desk.wait, CONDITION asked again at each event of the kinds EVENTS that the program
        sends and at least every 0.1 s."""
        def woken(event):
            pass

        for kind in events:
            self.pyatspi.Registry.registerEventListener(woken, kind)
        try:
            return wait(condition, seconds, 0.1, _events)
        finally:
            for kind in events:
                self.pyatspi.Registry.deregisterEventListener(woken, kind)

    def listen(self, kinds, seconds, at=None, then=None):
        """Runs the bus's events of KINDS ({kind: listener}) for SECONDS; AT seconds in, calls
        THEN (on the listening thread, between events)."""
        for kind, listener in kinds.items():
            self.pyatspi.Registry.registerEventListener(listener, kind)
        loop = self.GLib.MainLoop()
        try:
            if then is not None:
                def run():
                    then()
                    return False
                self.GLib.timeout_add(int(at * 1000), run)
            self.GLib.timeout_add(int(seconds * 1000), loop.quit)
            loop.run()
        finally:
            for kind, listener in kinds.items():
                self.pyatspi.Registry.deregisterEventListener(listener, kind)
