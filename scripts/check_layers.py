#!/usr/bin/env python3
"""The layering check: dependencies point down only.

Reads the #include lines of the project's C++ sources and fails (exit 1,
one line per offence) when a file includes a header of a layer it may not
see, or when core code includes a Qt header. The layers, from the bottom:

  foundation < refdb < plan < engine
    < (workstation/core, integrator/core, documents/core)
    < gui < (the programs: workstation, integrator, admin, documents)

The report layer's core (documents/report: templates, layout, page model)
sits on foundation beside the other core modules; documents/core lays the
documents out through it; its painter and preview are in the gui layer.

Two modules side by side (the program cores, two programs) never
include each other. tools/, tests/, bench/ and fuzz/ sit on top and see
everything below the gui layer; the window tests (tests/gui) see
everything; svdb sees the workstation core (the main editor's lines) but not
the integrator core. resources/ (the compiled
catalogues) is for programs and what sits on top.

Usage: check_layers.py [ROOT]  (default: the source tree this script is in).
The files checked are git's tracked files when ROOT is a git work tree,
else every file found under the checked folders.
"""

import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")

CORE = [
    "foundation",
    "refdb",
    "plan",
    "engine",
    "workstation/core",
    "integrator/core",
    "documents/core",
    "documents/report",
]
BELOW_GUI = CORE
PROGRAMS = ["workstation", "integrator", "admin", "documents"]

# Module -> the modules its files may include (besides itself). A module is
# named by its folder; the longest folder prefix of a path decides.
ALLOWED = {
    "foundation": [],
    "refdb": ["foundation"],
    "plan": ["foundation", "refdb"],
    "engine": ["foundation", "refdb", "plan"],
    "workstation/core": ["foundation", "refdb", "plan", "engine"],
    "integrator/core": ["foundation", "refdb", "plan", "engine"],
    "documents/core": ["foundation", "refdb", "plan", "engine", "documents/report"],
    "documents/report": ["foundation"],
    "gui": CORE,
    "tools/svdb": ["foundation", "refdb", "plan", "engine", "workstation/core", "resources"],
    "tools": BELOW_GUI + ["resources"],
    "tests": BELOW_GUI + ["resources"],
    "tests/gui": CORE + ["gui"] + PROGRAMS + ["tests", "resources"],
    "bench": BELOW_GUI + ["resources"],
    "fuzz": BELOW_GUI + ["resources"],
    "resources": [],
}
for _program in PROGRAMS:
    ALLOWED[_program] = CORE + ["gui", "resources"]

# Where Qt may not appear.
QT_FREE = set(CORE)

# Modules that are one module although their subfolders name others: every
# tools/X is a tool of its own, tests/* share their support files.
SHARED_TESTS = "tests"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# <QString>, <QtWidgets/QWidget>, <QtCore>, <qglobal.h>
QT_HEADER = re.compile(r"^(Qt[A-Za-z]*(/.*)?|Q[A-Z][A-Za-z0-9_]*|q[a-z0-9_]+\.h)$")


def module_of(path):
    """The module of a path relative to the root, or None outside them."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    top = parts[0]
    if top == "tools":
        return "tools/svdb" if parts[1] == "svdb" else "tools/" + parts[1] if len(parts) > 2 else None
    if top == "tests":
        return "tests/gui" if parts[1] == "gui" and len(parts) > 2 else SHARED_TESTS
    if len(parts) > 2 and parts[1] == "core" and top in ("workstation", "integrator", "documents"):
        return top + "/core"
    if len(parts) > 2 and top == "documents" and parts[1] == "report":
        return "documents/report"
    if top in ALLOWED:
        return top
    return None


def rule_of(module):
    """The entry of ALLOWED that governs a module."""
    if module.startswith("tools/") and module not in ALLOWED:
        return "tools"
    return module


def may_include(source_module, target_module):
    if target_module == source_module:
        return True
    # Window tests and the other tests share the support files.
    if source_module == "tests/gui" and target_module == SHARED_TESTS:
        return True
    return target_module in ALLOWED[rule_of(source_module)]


def tracked_files(root):
    try:
        out = subprocess.run(
            ["git", "-C", root, "ls-files", "-z"],
            check=True,
            capture_output=True,
        ).stdout.decode("utf-8", "surrogateescape")
        # A copy inside another work tree is not that tree's: git answers
        # for the top of the work tree only.
        top = subprocess.run(
            ["git", "-C", root, "rev-parse", "--show-toplevel"],
            check=True,
            capture_output=True,
            text=True,
        ).stdout.strip()
        if os.path.realpath(top) == os.path.realpath(root):
            return [p for p in out.split("\0") if p]
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for top in sorted(set(m.split("/")[0] for m in ALLOWED)):
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(names):
                full = os.path.join(folder, name)
                files.append(os.path.relpath(full, root).replace(os.sep, "/"))
    return files


def resolve(root, source, included):
    """The root-relative path a quoted include names: beside the including
    file when it is there, else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included)).replace(os.sep, "/")
    if not beside.startswith("../") and os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(included).replace(os.sep, "/")


def check(root):
    """Returns the offences as 'file:line: message' lines."""
    offences = []
    for path in tracked_files(root):
        if not path.endswith(SOURCE_SUFFIXES):
            continue
        source_module = module_of(path)
        if source_module is None:
            continue
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as e:
            offences.append(f"{path}: cannot be read ({e.strerror})")
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, included = m.groups()
            where = f"{path}:{number}"
            if bracket == "<" and QT_HEADER.match(included):
                if source_module in QT_FREE:
                    offences.append(f"{where}: Qt header <{included}> in the core ({source_module})")
                continue
            target = resolve(root, path, included) if bracket == '"' else included
            target_module = module_of(target)
            if target_module is None or may_include(source_module, target_module):
                continue
            offences.append(f"{where}: {source_module} includes {target} ({target_module})")
    return offences


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(root):
        print(f"check_layers: no folder {root}", file=sys.stderr)
        return 2
    offences = check(root)
    for o in offences:
        print(o)
    if offences:
        print(f"check_layers: {len(offences)} include(s) against the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
