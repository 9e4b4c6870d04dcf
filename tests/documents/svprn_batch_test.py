#!/usr/bin/env python3
"""svprn printing without a display: the demo plans as PDF (the route card
A4 landscape), a plan named every way, the list of documents, and the
refusals: a damaged plan, a wrong header, no plan, the plan's own folder.

Usage: svprn_batch_test.py SVPRN DEMO_DB DEMO_PLANS WORK
"""

import json
import os
import shutil
import subprocess
import sys
import unittest

SVPRN, DB, PLANS, WORK = sys.argv[1:5]
SHAFT = "DMZ711141001"
BUSHING = "DMZ741124002"


def run(*args, registry=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["SOVIR_REGISTRY"] = registry or os.path.join(WORK, "registry.ini")
    return subprocess.run([SVPRN, *args], capture_output=True, text=True, env=env, timeout=120)


def page_size(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(next(l for l in out.splitlines() if l.startswith("Pages:")).split()[1])
    size = next(l for l in out.splitlines() if l.startswith("Page size:"))
    w, h = size.split(":")[1].split("pts")[0].split("x")
    return pages, float(w), float(h)


class Batch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(os.path.join(WORK, "out"))

    def out(self, name):
        return os.path.join(WORK, "out", name)

    def test_demo_plans_print(self):
        for plan, arg in [
            (SHAFT, os.path.join(PLANS, SHAFT)),
            (BUSHING, os.path.join(PLANS, BUSHING + ".KM3")),
            (SHAFT, os.path.join(PLANS, SHAFT + ".KM3", SHAFT + ".KTP")),
        ]:
            pdf = self.out(plan + ".pdf")
            r = run("--pdf", pdf, "--db", DB, arg)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(os.path.getsize(pdf) > 1000)
        # The spreadsheet beside the PDF.
        r = run("--pdf", self.out("sheet.pdf"), "--xlsx", "--db", DB, os.path.join(PLANS, BUSHING))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.out("sheet.xlsx"), "rb") as f:
            self.assertEqual(f.read(2), b"PK")
        # The temporary files were renamed, nothing else left beside them.
        self.assertEqual(sorted(os.listdir(os.path.join(WORK, "out"))),
                         sorted([SHAFT + ".pdf", BUSHING + ".pdf", "sheet.pdf", "sheet.xlsx"]))

    def test_route_card_is_a4_landscape(self):
        for form in ("1", "3"):
            pdf = self.out("route%s.pdf" % form)
            png = self.out("png" + form)
            r = run("--pdf", pdf, "--png", png, "--doc", "2", "--form", form, "--db", DB,
                    os.path.join(PLANS, SHAFT))
            self.assertEqual(r.returncode, 0, r.stderr)
            pages, w, h = page_size(pdf)
            self.assertAlmostEqual(w, 841.89, delta=1)
            self.assertAlmostEqual(h, 595.28, delta=1)
            self.assertEqual(len(os.listdir(png)), pages)

    def test_other_documents_on_their_forms(self):
        # The tooling list's second form is portrait, the kit card landscape.
        for doc, form, landscape in [("5", "1", True), ("5", "2", False), ("7", "1", True),
                                     ("9", "1", False), ("1", "2", False)]:
            pdf = self.out("doc%s-%s.pdf" % (doc, form))
            r = run("--pdf", pdf, "--doc", doc, "--form", form, "--db", DB,
                    os.path.join(PLANS, SHAFT))
            self.assertEqual(r.returncode, 0, r.stderr)
            pages, w, h = page_size(pdf)
            self.assertEqual(w > h, landscape, (doc, form))
        # Printing the change register never writes it into the plan.
        self.assertFalse(os.path.exists(os.path.join(PLANS, SHAFT + ".KM3", SHAFT + ".lri")))

    def test_split_writes_a_pdf_per_document(self):
        folder = self.out("split")
        os.makedirs(folder)
        r = run("--pdf", os.path.join(folder, "set.pdf"), "--split", "--doc", "2", "4", "11",
                "--db", DB, os.path.join(PLANS, SHAFT))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["set-02.pdf", "set-04.pdf", "set-11.pdf"])
        # The operation card: a sheet at least per operation, A4 landscape;
        # the labour summary A4 portrait.
        pages, w, h = page_size(os.path.join(folder, "set-04.pdf"))
        self.assertGreaterEqual(pages, 6)
        self.assertAlmostEqual(w, 841.89, delta=1)
        pages, w, h = page_size(os.path.join(folder, "set-11.pdf"))
        self.assertAlmostEqual(h, 841.89, delta=1)
        # The whole set is the sum of its documents.
        r = run("--list", "--json", "--doc", "2", "4", "11", "--db", DB, os.path.join(PLANS, SHAFT))
        listed = json.loads(r.stdout)["documents"]
        whole = self.out("whole.pdf")
        r = run("--pdf", whole, "--doc", "2", "4", "11", "--db", DB, os.path.join(PLANS, SHAFT))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(page_size(whole)[0], sum(d["sheets"] for d in listed))
        self.assertEqual(run("--list", "--split").returncode, 2)

    def test_list_says_documents_and_sheets(self):
        r = run("--list", "--json", "--db", DB, os.path.join(PLANS, SHAFT))
        self.assertEqual(r.returncode, 0, r.stderr)
        listed = json.loads(r.stdout)
        self.assertEqual([d["document"] for d in listed["documents"]], [1, 2, 3, 4, 5, 7, 8, 9])
        for d in listed["documents"]:
            self.assertGreaterEqual(d["sheets"], 1)
            self.assertIsInstance(d["fitted"], list)
        # Every enabled document is printed: none is named as left out.
        self.assertNotIn("not printed yet", r.stderr)

    # A copy of the shaft's plan with its plan file changed.
    def damaged(self, name, change):
        folder = os.path.join(WORK, name)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(os.path.join(PLANS, SHAFT + ".KM3"), os.path.join(folder, SHAFT + ".KM3"))
        path = os.path.join(folder, SHAFT + ".KM3", SHAFT + ".KTP")
        data = bytearray(open(path, "rb").read())
        change(data)
        open(path, "wb").write(data)
        return os.path.join(folder, SHAFT)

    def test_damaged_plans_print_nothing(self):
        def last_block(data):
            data[-1] ^= 0x55

        def header(data):
            data[8] ^= 1

        for name, change, message in [("block", last_block, "261 -- "),
                                      ("header", header, "1101 -- ")]:
            plan = self.damaged(name, change)
            pdf = self.out(name + ".pdf")
            r = run("--pdf", pdf, "--db", DB, plan)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn(message, r.stderr)
            self.assertFalse(os.path.exists(pdf))

    def test_plan_without_operations(self):
        def title_only(data):
            kept, at = bytearray(data[:10]), 10
            while at < len(data):
                size = 3 + data[at + 1] + 256 * data[at + 2] + 2
                if data[at] in (0, 10, 11):
                    kept += data[at:at + size]
                at += size
            data[:] = kept

        plan = self.damaged("empty", title_only)
        r = run("--list", "--json", "--db", DB, plan)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("В данном ТП нет операций.", r.stderr)
        self.assertEqual({d["sheets"] for d in json.loads(r.stdout)["documents"]}, {1})

    def test_refusals(self):
        # No plan named and none in the profile.
        r = run("--pdf", self.out("none.pdf"), "--db", DB,
                registry=os.path.join(WORK, "empty.ini"))
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("300 -- ", r.stderr)
        # A missing plan file.
        r = run("--pdf", self.out("missing.pdf"), "--db", DB, os.path.join(WORK, "NOPLAN"))
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("1500 -- ", r.stderr)
        # The plan's folder is never written.
        inside = os.path.join(PLANS, SHAFT + ".KM3", "out.pdf")
        r = run("--pdf", inside, "--db", DB, os.path.join(PLANS, SHAFT))
        self.assertNotEqual(r.returncode, 0)
        self.assertFalse(os.path.exists(inside))
        # A database folder without the tables.
        r = run("--pdf", self.out("nodb.pdf"), "--db", WORK, os.path.join(PLANS, SHAFT))
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("1502 -- ", r.stderr)
        # A wrong command line.
        self.assertEqual(run("--pdf").returncode, 2)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
