"""Prints where the program's window and its controls are, as its accessibility interface tells
a screen reader: one line per object, "ROLE<TAB>X Y W H<TAB>NAME" (NAME as a Python literal),
in the program's logical pixels, depth first. Run inside the program's session bus:
    atspi_extents.py PID
Exits 1 when no application of that process is on the bus."""

import sys

import pyatspi


def walk(accessible, out):
    try:
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out.append(f"{accessible.getRoleName()}\t{box.x} {box.y} {box.width} {box.height}\t{accessible.name!r}")
    except NotImplementedError:
        pass
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            walk(child, out)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            lines = []
            walk(application, lines)
            print("\n".join(lines))
            return 0
    return 1


sys.exit(main())
