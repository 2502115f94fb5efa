"""orincalc's parts without an office: datagrams taken apart with orinsheet's rules and reasons,
values typed, and texts between Shift-JIS and Calc."""
import os
import re
import signal
import subprocess
import time
import unittest

# The package comes from PYTHONPATH (CTest names the build tree's calc folder).
from orincalc_core import datagram_parser as dg
from orincalc_core import csv_text, guard, processes

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
CSV_CASES = os.path.join(DATA, "csv_formula_cases.txt")


def parsed(payload):
    """What the parser makes of a payload: "input A1 v", "send 3 v", "request B7" or the reason."""
    d = dg.parse_datagram(payload)
    if isinstance(d, dg.InputCommand):
        return "input %s %s" % (dg.format_cell_name(d.cell), dg.printable(d.value))
    if isinstance(d, dg.SendCommand):
        return "send %d %s" % (d.column, dg.printable(d.value))
    if isinstance(d, dg.RequestCommand):
        return "request " + dg.format_cell_name(d.cell)
    return d.reason


class Datagrams(unittest.TestCase):
    def test_the_table_of_both_peers(self):
        with open(os.path.join(DATA, "datagram_cases.txt"), encoding="utf-8") as f:
            lines = [line.rstrip("\n") for line in f if line.strip() and line[0] != "#"]
        self.assertGreaterEqual(len(lines), 60)
        for line in lines:
            payload, result = line.split("\t")
            payload_bytes = unescaped(payload).encode("utf-8", "surrogateescape")
            with self.subTest(payload=payload_bytes):
                self.assertEqual(parsed(payload_bytes), result)

    def test_the_largest_datagram_is_parsed_whole(self):
        value = b"\xff" * (65507 - 5)
        d = dg.parse_datagram(b"i@A1@" + value)
        self.assertEqual(d.value, value)

    def test_column_letters(self):
        for number, letters in ((1, "A"), (26, "Z"), (27, "AA"), (702, "ZZ"), (703, "AAA"),
                                (16384, "XFD")):
            self.assertEqual(dg.column_letters(number), letters)
            self.assertEqual(dg.column_number(letters.encode()), number)


class Values(unittest.TestCase):
    def test_only_plain_decimals_are_numbers_and_only_equals_makes_formulas(self):
        cases = [
            (b"42", ("number", 42.0)),
            (b"-7", ("number", -7.0)),
            (b"3.10", ("number", 3.1)),
            (b"0.50", ("number", 0.5)),
            (b"007", ("number", 7.0)),
            (b"1" + b"0" * 300, ("number", 1e300)),
            (b"1" + b"0" * 400, ("text", "1" + "0" * 400)),  # no double holds it
            (b"=SUM(A1:A3)", ("formula", "=SUM(A1:A3)")),
            (b"=", ("formula", "=")),
            (b"1/2", ("text", "1/2")),
            (b"TRUE", ("text", "TRUE")),
            (b"+5", ("text", "+5")),
            (b".5", ("text", ".5")),
            (b"5.", ("text", "5.")),
            (b"1e5", ("text", "1e5")),
            (b"1,000", ("text", "1,000")),
            (b" 1", ("text", " 1")),
            (b"+INF", ("text", "+INF")),
            (b"-NAN", ("text", "-NAN")),
            (b"12:30", ("text", "12:30")),
            (b"50%", ("text", "50%")),
            (b"", ("text", "")),
            ("＝１".encode("cp932"), ("text", "＝１")),
            ("１２".encode("cp932"), ("text", "１２")),
        ]
        for value, typed in cases:
            with self.subTest(value=value):
                self.assertEqual(dg.typed_value(value), typed + (False,))

    def test_shift_jis_both_ways(self):
        text = "表計算ソフト①～ｱｲｳ"
        self.assertEqual(dg.decode_value(text.encode("cp932")), (text, False))
        self.assertEqual(dg.encode_reply(text), (text.encode("cp932"), False))
        # 0x5C is a backslash in code page 932's single-byte half, and the second byte of 表.
        self.assertEqual(dg.decode_value(b"C:\\x")[0], "C:\\x")
        self.assertEqual(dg.decode_value("表".encode("cp932")), ("表", False))
        # A lead byte without its second byte: the rest stays, the bad byte becomes U+FFFD.
        self.assertEqual(dg.decode_value(b"ab\x82"), ("ab\ufffd", True))
        self.assertEqual(dg.typed_value(b"=\"\x82\""), ("formula", "=\"\ufffd\"", True))
        # What code page 932 cannot hold is answered as "?".
        self.assertEqual(dg.encode_reply("café 😀"), (b"caf? ?", True))


class OutsideTheDocument(unittest.TestCase):
    def test_formulas_that_reach_outside_are_refused(self):
        cases = [
            ('=DDE("soffice";"/etc/passwd";"A1")', "DDE"),
            ('=dde("soffice","/etc/passwd","A1")', "DDE"),
            ('=1+DDE ("x";"y";"z")', "DDE"),
            ('=DDE\n("x";"y";"z")', "DDE"),
            ('=WEBSERVICE("http://127.0.0.1:9/")', "WEBSERVICE"),
            ('=COM.MICROSOFT.WEBSERVICE("http://x/")', "WEBSERVICE"),
            ('=_xlfn.WEBSERVICE("http://x/")', "WEBSERVICE"),
            ('=FILTERXML("<a/>";"/a")', "FILTERXML"),
            ('=HYPERLINK("file:///etc/passwd";"x")', "HYPERLINK"),
            ('=INDIRECT("\'file:///etc/passwd\'#$Sheet1.A1")', "INDIRECT"),
            ('=INFO("system")', "INFO"),
            ('=CELL("filename")', "CELL"),
            ('=\uff24\uff24\uff25("a";"b";"c")', "DDE"),  # full-width letters
            ('=SUM(A1;WEBSERVICE(A2))', "WEBSERVICE"),
            ("='file:///etc/passwd'#$Sheet1.A1", "another document"),
            ("='file:///etc/x.ods'#Sheet1.A1", "another document"),
            ("=['file:///x.ods'#$Sheet1.A1]", "another document"),
            ("='http://example.com/x.ods'.A1", "another document"),
            ("=file:///x.ods#$Sheet1.A1", "another document"),
            ("='a''b/c'.A1", "another document"),
        ]
        for formula, why in cases:
            with self.subTest(formula=formula):
                self.assertIn(why, guard.refusal(formula) or "")

    def test_formulas_of_the_document_itself_pass(self):
        for formula in ('=SUM(A1:A3)', '=1/0', '=', '="DDE(1)"', '="WEBSERVICE(""x"")"',
                        "='Sheet 2'.A1*2", '=IF(A1>0;"file:///x";"#$")', '=#N/A',
                        '=ISERROR(#REF!)', '=MYDDE(1)', '=CELLS+1', '=A1&"INFO("',
                        '=SUMPRODUCT(A1:B9;C1:D9)', "=\"'x'#$y\""):
            with self.subTest(formula=formula):
                self.assertIsNone(guard.refusal(formula))


def unescaped(text):
    """The text that a line of csv_formula_cases.txt names (\\t \\r \\n \\\\ \\xNN)."""
    return re.sub(rb"\\(x[0-9a-f]{2}|[trn\\])", lambda m: {
        b"t": b"\t", b"r": b"\r", b"n": b"\n", b"\\": b"\\"}.get(
            m.group(1), bytes([int(m.group(1)[1:], 16)]) if m.group(1)[:1] == b"x" else b""),
        text.encode()).decode("utf-8", "surrogateescape")


class Csv(unittest.TestCase):
    def test_the_table_of_orinsheet_export(self):
        with open(CSV_CASES, encoding="utf-8") as f:
            lines = [line.rstrip("\n") for line in f if line.strip() and line[0] != "#"]
        self.assertGreaterEqual(len(lines), 30)
        for line in lines:
            text, field = (unescaped(part) for part in line.split("\t", 1))
            with self.subTest(text=text):
                self.assertEqual(csv_text.csv_field(text), field)


class Encodings(unittest.TestCase):
    def test_the_table_of_both_peers(self):
        path = os.path.join(DATA, "encoding_cases.txt")
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip("\n") for line in f if line.strip() and line[0] != "#"]
        self.assertGreaterEqual(len(lines), 27)
        for line in lines:
            value, encoding, text = line.split("\t")
            value = unescaped(value).encode("utf-8", "surrogateescape")
            with self.subTest(value=value, encoding=encoding):
                got, _ = dg.decode_value(value, encoding)
                self.assertEqual(got.encode("utf-8"),
                                 unescaped(text).encode("utf-8", "surrogateescape"))

    def test_replies_in_the_encoding_named(self):
        self.assertEqual(dg.encode_reply("\u65e5", dg.UTF8), (b"\xe6\x97\xa5", False))
        self.assertEqual(dg.encode_reply("\u65e5"), ("\u65e5".encode("cp932"), False))
        self.assertEqual(dg.encode_reply("\U0001f600", dg.UTF8), (b"\xf0\x9f\x98\x80", False))


class Processes(unittest.TestCase):
    def test_children_and_whether_they_run_zombies_included(self):
        child = subprocess.Popen(["sleep", "30"])
        try:
            self.assertIn(child.pid, processes.child_processes(os.getpid()))
            self.assertTrue(processes.running(child.pid))
            os.kill(child.pid, signal.SIGKILL)
            # Ended but not yet waited for: a zombie, which no longer runs.
            deadline = time.monotonic() + 10
            while processes.running(child.pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertFalse(processes.running(child.pid))
        finally:
            child.kill()
            child.wait()
        self.assertNotIn(child.pid, processes.child_processes(os.getpid()))
        self.assertEqual(processes.child_processes(-1), [])
        self.assertFalse(processes.running(-1))


class CommandLine(unittest.TestCase):
    @unittest.skipUnless(os.environ.get("ORINCALC_PROGRAM"), "ORINCALC_PROGRAM is not set")
    def test_wrong_command_lines_are_refused_with_status_2(self):
        cases = [
            ([], "the following arguments are required"),
            (["serve", "--port", "70000"], "the port must be 0..65535"),
            (["serve", "--save", "book.txt"], "cannot tell the format of book.txt"),
            (["serve", "--save", "/no/such/folder/book.ods"], "the folder of"),
            (["serve", "--attach", "2002"], "--attach takes pipe:NAME or HOST:PORT"),
            (["serve", "--attach", "pipe:"], "--attach pipe:NAME takes a name of letters"),
            (["serve", "--attach", "pipe:a;urp;x"], "--attach pipe:NAME takes a name of"),
            (["serve", "--autosave", "0"], "--autosave takes a number of seconds above 0"),
            (["serve", "--encoding", "sjis"], "argument --encoding: invalid choice: 'sjis'"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                run = subprocess.run([os.environ["ORINCALC_PROGRAM"], *arguments],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(run.returncode, 2)
                self.assertIn(message, run.stderr.decode())

    @unittest.skipUnless(os.environ.get("ORINCALC_PROGRAM"), "ORINCALC_PROGRAM is not set")
    def test_a_missing_office_program_gives_status_1(self):
        run = subprocess.run([os.environ["ORINCALC_PROGRAM"], "serve", "--port", "0",
                              "--office", "/no/such/soffice"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, b"orincalc: cannot find /no/such/soffice (the package "
                         b"libreoffice-calc-nogui installs it)\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
