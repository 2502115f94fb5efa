"""orinsheet's formulas against LibreOffice Calc's: the same datagrams go to orinsheet and to
orincalc (both on any free port; Calc gets its own argument separator, the semicolon), and r@
of each formula must get the same answer from both, except where the table says that orinsheet
answers otherwise (mostly where ixion 0.17, its engine, lacks a function)."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import calc_support as support

ORINSHEET = os.environ.get("ORINSHEET_PROGRAM")

# The values the formulas read: numbers, a text, an empty cell (B4), a column filled by s@3@.
VALUES = [b"i@B1@2", b"i@B2@3", b"i@B3@x", b"i@B5@5.5", b"i@A1@hello"]
VALUES += [b"s@3@%d" % i for i in range(1, 11)]

# Formula, and what orinsheet answers where it is not what Calc shows (None: the same).
TABLE = [
    ("=1+2*3", None),
    ("=8/2/2", None),
    ("=2^3^2", None),
    ("=-2^2", None),
    ("=1/3", None),
    ("=B1*B2-B5", None),
    ("=10%+B1", "2.1"),  # Calc shows the same value in a percent format, 210.00%
    ("=SUM(B1:B5)", None),
    ("=SUM(C:C)", None),
    ("=SUM(C1:C100000)", None),
    ("=AVERAGE(C1:C10)", None),
    ("=AVERAGE(C:C)", None),
    ("=AVERAGE(B1:B2,B4:B5)", None),
    ("=AVERAGE(B1:B5)", "2.625"),  # ixion: the text B3 counts as 0
    ("=MAX(B1,B2,B5)", None),
    ("=MIN(B1,B2,B5)", None),
    ("=MAX(C1:C10)", "#VALUE!"),  # ixion 0.17: no MIN or MAX over a range
    ("=COUNT(C:C)", "#NAME?"),  # ixion 0.17 has no COUNT
    ("=COUNTA(B1:B5)", None),
    ("=IF(B1>1,\"big\",\"small\")", None),
    ("=IF(B1<1,1,0)", None),
    ("=B1>1", "1"),  # ixion: a comparison gives a number
    ("=LEN(A1)", None),
    ("=LEFT(A1,2)&B1", None),
    ("=CONCATENATE(A1,\" \",B3)", None),
    ("=INT(B5)", None),
    ("=B4", None),
    ("=B4+1", None),
    ("=LEN(B4)", None),
    ("=B1/0", None),
    ("=B1/B4", None),
    ("=NOSUCHFUNCTION(1)", None),
    ("=B3+1", None),
    ("=10^400", None),
    ("=SUM(", "=SUM("),  # orinsheet keeps it as text; Calc refuses the input
]


def calc_grammar(formula):
    """The formula as Calc reads it: arguments apart by semicolons (outside texts)."""
    parts = formula.split('"')
    return '"'.join(p.replace(",", ";") if i % 2 == 0 else p for i, p in enumerate(parts))


class Sheet:
    """orinsheet serve --port 0 --http 0 in a folder of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(dir=support.new_folder())
        self.out_path = os.path.join(self.folder, "out.log")
        with open(self.out_path, "wb") as out:
            self.process = subprocess.Popen([ORINSHEET, "serve", "--port", "0", "--http", "0"],
                                            cwd=self.folder, stdout=out,
                                            stderr=subprocess.DEVNULL,
                                            stdin=subprocess.DEVNULL)
        match = support.wait_for(lambda: re.search(r"listening on 127\.0\.0\.1:(\d+)",
                                                   self.out()), 30, "orinsheet to listen")
        self.port = int(match.group(1))

    def out(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        self.process.terminate()
        return self.process.wait(timeout=30)


@unittest.skipUnless(ORINSHEET, "orinsheet is not built")
class FormulasAgainstCalc(unittest.TestCase):
    def test_the_table(self):
        calc = support.Orincalc("--port", "0")
        sheet = Sheet()
        try:
            calc.wait_listening()
            calc_port = int(re.search(r"listening on 127\.0\.0\.1:(\d+)", calc.out()).group(1))
            peers = {"orincalc": support.Client(calc_port), "orinsheet": support.Client(sheet.port)}
            for peer, client in peers.items():
                datagrams = list(VALUES)
                for row, (formula, _) in enumerate(TABLE, start=1):
                    text = formula if peer == "orinsheet" else calc_grammar(formula)
                    datagrams.append(b"i@D%d@%s" % (row, text.encode()))
                for d in datagrams:
                    client.send(d)
                    time.sleep(0.0005)
            for row, (formula, ours) in enumerate(TABLE, start=1):
                name = b"D%d" % row
                theirs = peers["orincalc"].ask(name, 60)
                mine = peers["orinsheet"].ask(name, 10)
                with self.subTest(formula=formula):
                    self.assertIsNotNone(theirs)
                    expected = theirs.decode() if ours is None else ours
                    self.assertEqual(mine.decode(), expected,
                                     "%s: Calc shows %r" % (formula, theirs))
                    if ours is not None and formula != "=SUM(":
                        # A listed difference that Calc no longer shows is a stale entry.
                        self.assertNotEqual(theirs.decode(), ours, formula)
        finally:
            sheet.stop()
            calc.stop()


if __name__ == "__main__":
    unittest.main()
