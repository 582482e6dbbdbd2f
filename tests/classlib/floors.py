"""The class library's floors, read from its sources:
    floors.py CHECK SOURCE_DIR   fails, saying where, when the includes of classlib/ form a circle
                                 other than the form-control pair, when a file includes a header
                                 of a higher floor or of components/, ui/ or animation/, or when
                                 classlib/ holds a thread_local, the program's own dance or words
                                 for it; a CMake file that links whole-archive fails it too
    floors.py GRAPH SOURCE_DIR   prints the include graph by module, one "module -> modules" a line
A module is X.h with src/X.cpp and src/XImpl.h. The build already keeps each floor from reaching
up through its include paths and links; this also covers the circles inside one floor."""

import os
import pathlib
import re
import sys

FLOORS = ["base", "registry", "controls", "reader", "application"]
ALLOWED_CIRCLES = [{"Control", "Form"}]
PROGRAM_WORDS = re.compile(r"\b(figure|figures|dance|dances|dancing)\b", re.IGNORECASE)


def module_of(path):
    return re.sub(r"Impl$", "", path.stem)


def includes(path):
    return re.findall(r'^\s*#\s*include\s+"([^"]+)"', path.read_text(), re.MULTILINE)


def read(root):
    """Each module's floor and the modules it includes."""
    floor_of, edges, outside = {}, {}, {}
    files = [f for f in (root / "classlib").rglob("*") if f.suffix in (".h", ".cpp")]
    for f in files:
        floor_of[module_of(f)] = f.relative_to(root / "classlib").parts[0]
    for other in ("components", "ui", "animation"):
        for f in (root / other).rglob("*.h"):
            outside.setdefault(f.name, other)
    for f in files:
        module = module_of(f)
        for name in includes(f):
            target = module_of(pathlib.Path(name))
            if name in outside and target not in floor_of:
                edges.setdefault(module, set()).add(f"{outside[name]}/{name}")
            elif target in floor_of and target != module:
                edges.setdefault(module, set()).add(target)
    return files, floor_of, edges


def circles(edges):
    """Strongly connected components of more than one module (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = set()
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.add(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(component)

    for v in list(edges):
        if v not in index:
            visit(v)
    return found


def dance_rows(root):
    text = (root / "animation" / "Dance.cpp").read_text()
    return {row for row in re.findall(r'"([^"\n]{3})"', text) if row.strip()}


def check(root):
    files, floor_of, edges = read(root)
    problems = []
    for component in circles(edges):
        if component not in ALLOWED_CIRCLES:
            problems.append("a circle of includes: " + ", ".join(sorted(component)))
    for module, targets in sorted(edges.items()):
        for target in sorted(targets):
            if "/" in target:
                problems.append(f"{module} includes {target}, which is not the class library's")
            elif FLOORS.index(floor_of[target]) > FLOORS.index(floor_of[module]):
                problems.append(f"{module} ({floor_of[module]}) reaches up to {target} "
                                f"({floor_of[target]})")
    rows = dance_rows(root)
    for f in files:
        text = f.read_text()
        where = f.relative_to(root)
        if "thread_local" in text:
            problems.append(f"{where} holds a thread_local")
        for match in PROGRAM_WORDS.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            problems.append(f"{where}:{line} speaks of the program's own '{match.group(0)}'")
        for row in rows:
            if f'"{row}"' in text:
                problems.append(f"{where} holds the dance's row \"{row}\"")
    # Build folders are never entered: tests running beside this one create and remove folders
    # there while it looks.
    cmakes = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if s != "build" and not s.startswith(".")]
        cmakes += [pathlib.Path(folder) / n for n in names if n == "CMakeLists.txt"]
    for cmake in cmakes:
        if "WHOLE_ARCHIVE" in cmake.read_text() or "--whole-archive" in cmake.read_text():
            problems.append(f"{cmake.relative_to(root)} links whole-archive")
    return problems


def main():
    verb, root = sys.argv[1], pathlib.Path(sys.argv[2])
    if verb == "GRAPH":
        _, floor_of, edges = read(root)
        for floor in FLOORS:
            for module in sorted(m for m, f in floor_of.items() if f == floor):
                print(f"{floor}/{module} -> {', '.join(sorted(edges.get(module, ()))) or '-'}")
        return 0
    problems = check(root)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print(f"PASS: {len(FLOORS)} floors, no circle but the form-control pair, nothing reaches up")
    return 1 if problems else 0


sys.exit(main())
