"""The program as a screen reader meets it, through AT-SPI. Run inside the program's session bus:
    screen_reader.py read PID          prints the window's accessible tree, one object a line:
                                       "ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>VALUE MIN MAX STEP
                                       <TAB>TEXT<TAB>LABELLED BY" (names as Python literals)
    screen_reader.py extents PID       prints where each object is: "ROLE<TAB>X Y W H<TAB>NAME",
                                       in the program's logical pixels
    screen_reader.py set PID VALUE     sets the spin button's value, as a screen reader does
    screen_reader.py settext PID TEXT  sets the spin button's text through its editable text
    screen_reader.py hear PID COMMAND...  runs COMMAND and prints the values the spin button
                                       announces in the two seconds after it, one a line
    screen_reader.py actions PID       prints the figure's actions, "NAME<TAB>DESCRIPTION" a line
    screen_reader.py press PID         does the figure's action "Press", as a switch device does
    screen_reader.py listen PID SECONDS COMMAND...
                                       listens for SECONDS, then runs COMMAND and listens two
                                       seconds more; prints "names N", the name changes the
                                       figure sent before COMMAND, "other names N", those of the
                                       rest of the application, and "descriptions [...]", the
                                       figure's descriptions it announced after COMMAND
Exits 1 when no application of that process is on the bus, 2 when it has no spin button, 3
when it has no figure (a label named "Dancing figure"), 4 when the figure offers no press or the
press fails."""

import subprocess
import sys

import pyatspi
from gi.repository import GLib


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            return application
    sys.exit(1)


def objects(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from objects(child)


def spin_button(application):
    for accessible in objects(application):
        if accessible.getRoleName() == "spin button":
            return accessible
    sys.exit(2)


def figure(application):
    for accessible in objects(application):
        if accessible.getRoleName() == "label" and accessible.name == "Dancing figure":
            return accessible
    sys.exit(3)


def describe(accessible):
    value = text = ""
    try:
        v = accessible.queryValue()
        value = f"{v.currentValue:g} {v.minimumValue:g} {v.maximumValue:g} {v.minimumIncrement:g}"
    except NotImplementedError:
        pass
    try:
        t = accessible.queryText()
        text = repr(t.getText(0, t.characterCount))
    except NotImplementedError:
        pass
    labels = [target.name
              for relation in accessible.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    return "\t".join([accessible.getRoleName(), repr(accessible.name),
                      repr(accessible.description), value, text, repr(labels)])


def extents(accessible):
    try:
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return f"{accessible.getRoleName()}\t{box.x} {box.y} {box.width} {box.height}\t{accessible.name!r}"


def hear(application, command):
    field = spin_button(application)
    heard = []

    def on_change(event):
        if event.source == field:
            heard.append(f"{event.source.queryValue().currentValue:g}")

    pyatspi.Registry.registerEventListener(on_change, "object:property-change:accessible-value")
    loop = GLib.MainLoop()
    GLib.timeout_add(300, lambda: subprocess.run(command, check=True) and False)
    GLib.timeout_add(2300, loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_change, "object:property-change:accessible-value")
    print("\n".join(heard))


def listen(application, seconds, command):
    dancer = figure(application)
    names = {"figure": 0, "other": 0}
    descriptions = []
    ran = []

    def on_name(event):
        if not ran and event.host_application == application:
            names["figure" if event.source == dancer else "other"] += 1

    def on_description(event):
        if ran and event.source == dancer:
            descriptions.append(event.source.description)

    def run():
        ran.append(True)
        subprocess.run(command, check=True)
        return False

    kinds = {on_name: "object:property-change:accessible-name",
             on_description: "object:property-change:accessible-description"}
    for listener, kind in kinds.items():
        pyatspi.Registry.registerEventListener(listener, kind)
    loop = GLib.MainLoop()
    GLib.timeout_add(int(seconds * 1000), run)
    GLib.timeout_add(int(seconds * 1000) + 2000, loop.quit)
    loop.run()
    for listener, kind in kinds.items():
        pyatspi.Registry.deregisterEventListener(listener, kind)
    print(f"names {names['figure']}\nother names {names['other']}\ndescriptions {descriptions!r}")


def main():
    verb, pid = sys.argv[1], int(sys.argv[2])
    application = application_of(pid)
    if verb == "read":
        print("\n".join(describe(accessible) for accessible in objects(application)))
    elif verb == "extents":
        print("\n".join(line for line in map(extents, objects(application)) if line))
    elif verb == "set":
        spin_button(application).queryValue().currentValue = float(sys.argv[3])
    elif verb == "settext":
        field = spin_button(application)
        field.queryEditableText().setTextContents(sys.argv[3])
    elif verb == "hear":
        hear(application, sys.argv[3:])
    elif verb == "actions":
        action = figure(application).queryAction()
        print("\n".join(f"{action.getName(i)}\t{action.getDescription(i)}"
                        for i in range(action.nActions)))
    elif verb == "press":
        action = figure(application).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names or not action.doAction(names.index("Press")):
            return 4
    elif verb == "listen":
        listen(application, float(sys.argv[3]), sys.argv[4:])
    return 0


sys.exit(main())
