#!/usr/bin/env python3
"""The layering check catches what it is for: run on small trees with one
include each, and on a copy of the project with an upward include planted
and then removed."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(ROOT, "scripts", "check_layers.py")
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import check_layers  # noqa: E402


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


class SmallTrees(unittest.TestCase):
    # (file, its include line, the module named in the offence or None)
    CASES = [
        ("foundation/a.cpp", '#include "plan/plan.h"', "plan"),
        ("plan/a.h", '#include "engine/computer.h"', "engine"),
        ("engine/a.cpp", '#include "refdb/records.h"', None),
        ("engine/a.cpp", "#include <QString>", "Qt"),
        ("workstation/core/a.cpp", "#include <QtCore/QObject>", "Qt"),
        ("integrator/core/a.cpp", "#include <qglobal.h>", "Qt"),
        ("refdb/a.cpp", '#  include "gui/guitext.h"', "gui"),
        ("refdb/a.cpp", '#include "../gui/guitext.h"', "gui"),
        ("workstation/core/a.cpp", '#include "integrator/core/integrator_core.h"', "integrator/core"),
        ("workstation/core/a.cpp", '#include "workstation/mainform.h"', "workstation"),
        ("gui/a.cpp", "#include <QWidget>", None),
        ("gui/a.cpp", '#include "workstation/mainform.h"', "workstation"),
        ("workstation/a.cpp", '#include "gui/guitext.h"', None),
        ("workstation/a.cpp", '#include "integrator/integrator_form.h"', "integrator"),
        ("tools/svdb/a.cpp", '#include "integrator/core/integrator_core.h"', "integrator/core"),
        ("tools/svdb/a.cpp", '#include "gui/guitext.h"', "gui"),
        ("tools/svdb/a.cpp", '#include "engine/computer.h"', None),
        ("tools/demoplan/a.cpp", '#include "workstation/core/shell.h"', None),
        ("tools/demoplan/a.cpp", '#include "tools/svdb/command.h"', "tools/svdb"),
        ("tests/plan/a_test.cpp", '#include "gui/worker.h"', "gui"),
        ("tests/plan/a_test.cpp", '#include "tests/foundation/test_support.h"', None),
        ("tests/gui/tst_a.cpp", '#include "workstation/mainform.h"', None),
        ("bench/a.cpp", "#include <QString>", None),
        ("foundation/a.cpp", "#include <vector>", None),
        ("documents/report/a.cpp", "#include <QPainter>", "Qt"),
        ("documents/report/a.cpp", '#include "plan/plan.h"', "plan"),
        ("gui/a.cpp", '#include "documents/report/layout.h"', None),
        ("foundation/a.cpp", '// #include "plan/plan.h"', None),
    ]

    def test_each_include(self):
        for path, line, offence in self.CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as root:
                write(root, path, line + "\n")
                write(root, "gui/guitext.h", "")
                found = check_layers.check(root)
                if offence is None:
                    self.assertEqual(found, [])
                    continue
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(path + ":1: "), found[0])
                self.assertIn(offence, found[0])


class PlantedInTheProject(unittest.TestCase):
    def test_an_upward_include_fails_the_check_until_removed(self):
        with tempfile.TemporaryDirectory() as root:
            for path in check_layers.tracked_files(ROOT):
                if path.endswith(check_layers.SOURCE_SUFFIXES):
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    shutil.copy(os.path.join(ROOT, path), os.path.join(root, path))
            self.assertEqual(run_checker(root).returncode, 0)

            victim = os.path.join(root, "foundation", "values.cpp")
            with open(victim, encoding="utf-8") as f:
                original = f.read()
            write(root, "foundation/values.cpp", '#include "engine/computer.h"\n' + original)
            result = run_checker(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("foundation/values.cpp:1: foundation includes engine/computer.h", result.stdout)

            write(root, "foundation/values.cpp", original)
            self.assertEqual(run_checker(root).returncode, 0)


if __name__ == "__main__":
    unittest.main()
