"""orincalc with the office it starts: the example programs, a table of awkward values and
names, and floods of datagrams, each cell read back through a UNO connection of the test's own.
One office serves the whole program; each test writes cells of its own."""
import os
import socket
import subprocess
import unittest

import calc_support as support

SEND_VALUES = os.environ.get("SEND_VALUES_PROGRAM")
REQUEST = os.environ.get("REQUEST_PROGRAM")

calc = None
sheet = None
desktop = None


def setUpModule():
    global calc, sheet, desktop
    calc = support.Orincalc("--port", "5000")
    calc.wait_listening()
    desktop = support.connect("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % calc.pipe())
    sheet = support.first_sheet(desktop)


def tearDownModule():
    status = calc.stop()
    if status != 0 or "orincalc: stopped" not in calc.out():
        raise AssertionError("orincalc ended with %d:\n%s%s" % (status, calc.out(), calc.err()))


def cell(name):
    return sheet.getCellRangeByName(name)


def kind(name):
    return cell(name).getType().value  # EMPTY, VALUE, TEXT or FORMULA


class ExamplePrograms(unittest.TestCase):
    """The user programs of examples/, unchanged, against orincalc."""

    @unittest.skipUnless(SEND_VALUES and REQUEST, "the example programs are not built")
    def test_send_values_then_request(self):
        folder = support.new_folder()
        subprocess.run([SEND_VALUES, folder], check=True, stdout=subprocess.DEVNULL, timeout=30)
        # The request answers only after every value before it is in the document.
        answer = subprocess.run([REQUEST, folder, "20"], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(answer.returncode, 0, answer.stdout)
        self.assertIn(b'handler: B2 holds "4"\n', answer.stdout)
        self.assertIn(b"result_std=4\n", answer.stdout)
        self.assertIn(b"B2 = 4\n", answer.stdout)

        # s@5@42, s@6@3.14, s@7@hello, sheet: each into the first row of an empty column.
        self.assertEqual((kind("E1"), cell("E1").getValue()), ("VALUE", 42.0))
        self.assertEqual((kind("F1"), cell("F1").getValue()), ("VALUE", 3.14))
        self.assertEqual((kind("G1"), cell("G1").getString()), ("TEXT", "hello, sheet"))
        self.assertEqual(kind("E2"), "EMPTY")
        # The table: texts in A, squares in B, halves ("0.50" on the wire) in C.
        table = sheet.getCellRangeByName("A1:C5").getDataArray()
        self.assertEqual(table, tuple(("row %d" % r, float(r * r), r / 2.0)
                                      for r in range(1, 6)))
        self.assertEqual([kind("A%d" % r) for r in range(1, 6)], ["TEXT"] * 5)
        self.assertEqual(kind("D1"), "EMPTY")


class Values(unittest.TestCase):
    """Values, names and replies at the edges, against the cells as Calc holds them."""

    def setUp(self):
        self.client = support.Client()

    def tearDown(self):
        self.client.close()

    def test_table_of_values(self):
        japanese = "日本語の値①～ｶﾅ"
        long_text = "あ" * 1000  # 2000 bytes of Shift-JIS
        cases = [
            # (cell, value sent, what the cell holds: (type, text), reply)
            ("AA1", japanese.encode("cp932"), ("TEXT", japanese), japanese.encode("cp932")),
            ("AA2", b"a@b@@c@", ("TEXT", "a@b@@c@"), b"a@b@@c@"),
            ("AA3", b"=1/0", ("FORMULA", "#DIV/0!"), b"#DIV/0!"),
            ("AA4", b"", ("EMPTY", ""), b""),
            ("AA5", long_text.encode("cp932"), ("TEXT", long_text), long_text.encode("cp932")),
            # Only a plain decimal text is a number; nothing is guessed to be a date or a truth.
            ("AA6", b"1/2", ("TEXT", "1/2"), b"1/2"),
            ("AA7", b"TRUE", ("TEXT", "TRUE"), b"TRUE"),
            ("AA8", b"-7", ("VALUE", "-7"), b"-7"),
            ("AA9", b"3.10", ("VALUE", "3.1"), b"3.1"),
            ("AA10", b"1e5", ("TEXT", "1e5"), b"1e5"),
            ("AA11", b"+INF", ("TEXT", "+INF"), b"+INF"),
            ("AA12", b"2026-12-12", ("TEXT", "2026-12-12"), b"2026-12-12"),
            ("AA13", b"=AA8*6", ("FORMULA", "-42"), b"-42"),
            ("AA14", b" 5", ("TEXT", " 5"), b" 5"),
            ("AA15", b"'quoted", ("TEXT", "'quoted"), b"'quoted"),
            # Broken formulas keep Calc's error; long, NUL and line-break values come back whole.
            ("AA16", b"=1+", ("FORMULA", "Err:520"), b"Err:520"),
            ("AA17", b"=" + b"1+" * 20000 + b"1", ("FORMULA", "Err:512"), b"Err:512"),
            ("AA18", b"x" * 65000, ("TEXT", "x" * 65000), b"x" * 65000),
            ("AA19", b"a\x00b\nc", ("TEXT", "a\x00b\nc"), b"a\x00b\nc"),
            ("XFD1", b"far right", ("TEXT", "far right"), b"far right"),
            ("XFD1048576", b"last", ("TEXT", "last"), b"last"),
        ]
        self.client.send(b"i@AA4@not yet empty")
        for name, value, _, _ in cases:
            self.client.send(b"i@" + name.encode() + b"@" + value)
        for name, value, held, reply in cases:
            with self.subTest(cell=name, value=value):
                self.assertEqual(self.client.ask(name.encode()), reply)
                self.assertEqual((kind(name), cell(name).getString()), held)
        self.assertNotEqual(cell("AA3").getError(), 0)
        self.assertEqual(cell("AA13").getFormula(), "=AA8*6")

    def test_names_in_either_case_and_requests_in_order(self):
        # Every earlier input is in the document before a request is answered.
        for i in range(1, 301):
            self.client.send(b"i@ab1@%d" % i)
        self.assertEqual(self.client.ask(b"AB1"), b"300")
        self.assertEqual(cell("AB1").getValue(), 300.0)

    def test_replies_in_shift_jis(self):
        # Texts typed into Calc by other means come back as Shift-JIS; what Shift-JIS cannot
        # hold is answered as "?" and reported.
        cell("AC1").setString("全角ＡＢＣと半角ｱｲｳ")
        cell("AC2").setString("café 😀")
        self.assertEqual(self.client.ask(b"AC1"), "全角ＡＢＣと半角ｱｲｳ".encode("cp932"))
        self.assertEqual(self.client.ask(b"AC2"), b"caf? ?")
        support.wait_for(lambda: 'AC2: characters that Shift-JIS cannot hold were answered as "?"'
                         in calc.err(), 5, "the log line")

    def test_bytes_that_are_not_shift_jis(self):
        # A lead byte without its second byte: the rest of the value still lands.
        self.client.send(b"i@AD1@ab\x82")
        self.assertEqual(self.client.ask(b"AD1"), b"ab?")
        self.assertEqual(cell("AD1").getString(), "ab\ufffd")
        self.assertIn('AD1: value "ab\\x82" is not all Shift-JIS; each bad byte became U+FFFD',
                      calc.err())

    def test_each_sender_in_its_encoding(self):
        # --encoding auto: valid UTF-8 is UTF-8, anything else Shift-JIS; a sender is answered
        # in the encoding of its latest value that is not ASCII, Shift-JIS before one.
        linux = support.Client()
        self.addCleanup(linux.close)
        linux.send("i@AN1@\u65e5\u672c\u8a9e".encode("utf-8"))
        self.client.send(b"i@AN3@\xca\xb2")  # half-width katakana that is valid UTF-8 too
        self.client.send("i@AN2@\u65e5\u672c\u8a9e".encode("cp932"))  # the latest counts
        self.assertEqual(linux.ask(b"AN1"), "\u65e5\u672c\u8a9e".encode("utf-8"))
        self.assertEqual(linux.ask(b"AN2"), "\u65e5\u672c\u8a9e".encode("utf-8"))
        self.assertEqual(self.client.ask(b"AN1"), "\u65e5\u672c\u8a9e".encode("cp932"))
        self.assertEqual([cell("AN%d" % r).getString() for r in (1, 2, 3)],
                         ["\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e", "\u02b2"])
        # Asked by a sender of Shift-JIS, a character that code page 932 lacks becomes "?".
        self.assertEqual(self.client.ask(b"AN3"), b"?")

    def test_cells_moved_by_an_edit(self):
        self.client.send(b"i@AF2@before")
        self.assertEqual(self.client.ask(b"AF2"), b"before")
        # A person inserts a cell above: the text moves to AF3, and AF2 is empty.
        import uno
        from com.sun.star.table import CellRangeAddress
        down = uno.Enum("com.sun.star.sheet.CellInsertMode", "DOWN")
        sheet.insertCells(CellRangeAddress(0, 31, 0, 31, 0), down)
        self.assertEqual(self.client.ask(b"AF2"), b"")
        self.assertEqual(self.client.ask(b"AF3"), b"before")

    def test_malformed_datagrams_are_logged_and_dropped(self):
        port = self.client.sock.getsockname()[1]
        cases = [
            (b"r@", 'bad cell name ""'),
            (b"i@A0@v", 'bad cell name "A0"'),
            (b"i@XFE1@v", 'bad cell name "XFE1"'),
            (b"i@A1048577@v", 'bad cell name "A1048577"'),
            (b"x@A1", 'unknown kind "x"'),
            (b"", "empty datagram"),
            (b"iA1@v", "missing separator after the kind"),
            (b"i@A1", "missing separator after the cell name"),
            (b"s@3", "missing separator after the send number"),
            (b"s@@v", "empty send number"),
            (b"s@0@v", "send number 0 out of range 1..16384"),
            (b"s@x1@v", 'bad send number "x1"'),
        ]
        for payload, _ in cases:
            self.client.send(payload)
        # r@ of an empty name gets no answer: the next reply is the one to r@A0's neighbour.
        self.client.send(b"i@AE1@after")
        self.assertEqual(self.client.ask(b"AE1"), b"after")
        err = calc.err()
        for payload, reason in cases:
            with self.subTest(payload=payload):
                line = 'orincalc: dropped "%s" from 127.0.0.1:%d: %s\n' % (
                    payload.decode(), port, reason)
                self.assertIn(line, err)


class OutsideTheDocument(unittest.TestCase):
    """Formulas that would read files, fetch URLs or tell about the system are stored as the
    texts they came as, and the office never updates links."""

    def setUp(self):
        self.client = support.Client()
        self.web = socket.socket()
        self.web.bind(("127.0.0.1", 0))
        self.web.listen()

    def tearDown(self):
        self.client.close()
        self.web.close()

    def test_formulas_that_reach_outside_are_stored_as_text(self):
        url = "http://127.0.0.1:%d/" % self.web.getsockname()[1]
        cases = [
            ("AL1", '=DDE("soffice";"/etc/passwd";"A1")', "DDE reads other programs"),
            ("AL2", '=WEBSERVICE("%s")' % url, "WEBSERVICE fetches URLs"),
            ("AL3", '=COM.MICROSOFT.WEBSERVICE("%s")' % url, "WEBSERVICE fetches URLs"),
            ("AL4", "='file:///etc/passwd'#$Sheet1.A1", "a reference to another document"),
            ("AL5", "=INDIRECT(\"'file:///etc/passwd'#$Sheet1.A1\")", "INDIRECT"),
            ("AL6", '=INFO("system")', "INFO tells about the system"),
            ("AL7", '=CELL("filename")', "CELL tells the document's path"),
            ("AL8", '=HYPERLINK("%s";"x")' % url, "HYPERLINK plants a link"),
            ("AL9", '=FILTERXML(WEBSERVICE("%s");"/a")' % url, "FILTERXML"),
        ]
        for name, formula, _ in cases:
            self.client.send(b"i@%s@%s" % (name.encode(), formula.encode()))
        self.client.send(b"s@38@" + cases[0][1].encode())  # the same through s@ (AL10)
        for name, formula, why in cases + [("AL10", cases[0][1], cases[0][2])]:
            with self.subTest(cell=name):
                self.assertEqual(self.client.ask(name.encode()), formula.encode())
                self.assertEqual((kind(name), cell(name).getString()), ("TEXT", formula))
                self.assertIn('orincalc: %s: formula "%s" refused: %s' % (name, formula, why),
                              calc.err())
        # Nothing knocked on the web server's door.
        self.web.settimeout(0.5)
        self.assertRaises(socket.timeout, self.web.accept)
        # A formula of the document itself still computes.
        self.client.send(b"i@AL11@=LEN(AL1)")
        self.assertEqual(self.client.ask(b"AL11"), str(len(cases[0][1])).encode())

    def test_links_are_never_updated(self):
        document = support.spreadsheets(desktop)[0]
        settings = document.createInstance("com.sun.star.sheet.DocumentSettings")
        self.assertEqual(settings.getPropertyValue("LinkUpdateMode"), 0)  # NEVER
        import uno
        from com.sun.star.beans import PropertyValue
        context = uno.getComponentContext().ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext()).resolve(
            "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % calc.pipe())
        provider = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.configuration.ConfigurationProvider", context)

        def setting(path, name):
            node = PropertyValue()
            node.Name, node.Value = "nodepath", path
            access = provider.createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationAccess", (node,))
            return access.getPropertyValue(name)
        self.assertEqual(setting("/org.openoffice.Office.Calc/Content/Update", "Link"), 1)
        scripting = "/org.openoffice.Office.Common/Security/Scripting"
        self.assertEqual(setting(scripting, "MacroSecurityLevel"), 3)
        self.assertTrue(setting(scripting, "DisableMacrosExecution"))


class SendNumbers(unittest.TestCase):
    def setUp(self):
        self.client = support.Client()

    def tearDown(self):
        self.client.close()

    def test_below_the_last_non_empty_cell(self):
        # Column AG (33) is empty, AH beside it is not: values must land in AG, from row 1
        # (LibreOffice 7.4's queryContentCells answers an empty column with the next one's).
        cell("AH5").setString("neighbour")
        for value in (b"one", b"2", b"=AG2*2"):
            self.client.send(b"s@33@" + value)
        self.assertEqual(self.client.ask(b"AG3"), b"4")
        self.assertEqual(sheet.getCellRangeByName("AG1:AG4").getDataArray(),
                         (("one",), (2.0,), (4.0,), ("",)))
        self.assertEqual(cell("AH6").getType().value, "EMPTY")

        # A column past every column in use (LibreOffice 7.4's queryContentCells answers it
        # with the cells of the last column in use), and a column whose last cell is an error.
        self.client.send(b"s@200@past the rest")
        self.client.send(b"i@AK1@=1/0")
        self.client.send(b"s@37@below the error")
        self.assertEqual(self.client.ask(b"GR1"), b"past the rest")
        self.assertEqual(self.client.ask(b"AK2"), b"below the error")

        # A person edits the column between datagrams: the last row is looked up again.
        cell("AG10").setString("typed by hand")
        self.client.send(b"s@33@after the gap")
        self.assertEqual(self.client.ask(b"AG11"), b"after the gap")
        sheet.getCellRangeByName("AG3:AG11").clearContents(1 | 2 | 4 | 16)
        self.client.send(b"s@33@refilled")
        self.assertEqual(self.client.ask(b"AG3"), b"refilled")

        # Clearing the last cell through the protocol moves the end up.
        self.client.send(b"i@AG3@")
        self.client.send(b"s@33@again")
        self.assertEqual(self.client.ask(b"AG3"), b"again")
        self.assertEqual(self.client.ask(b"AG4"), b"")

    def test_a_full_column(self):
        cell("AI1048576").setString("the last row")
        self.client.send(b"s@35@no room")
        self.client.send(b"i@AJ1@next")
        self.assertEqual(self.client.ask(b"AJ1"), b"next")
        self.assertIn('dropped "s@35@no room" from 127.0.0.1:%d: column AI is full'
                      % self.client.sock.getsockname()[1], calc.err())


class Flood(unittest.TestCase):
    """20,000 datagrams as fast as a socket sends them: every one lands in its cell."""

    def setUp(self):
        self.client = support.Client()

    def tearDown(self):
        self.client.close()

    def test_inputs(self):
        before = calc.stored()
        columns, rows = ["BA", "BB", "BC", "BD"], 5000
        for row in range(1, rows + 1):
            for c, name in enumerate(columns):
                self.client.send(b"i@%s%d@%d" % (name.encode(), row, row * 10 + c))
        self.assertEqual(self.client.ask(b"BD5000", seconds=60), b"50003")
        expected = tuple(tuple(float(row * 10 + c) for c in range(4))
                         for row in range(1, rows + 1))
        self.assertEqual(sheet.getCellRangeByName("BA1:BD5000").getDataArray(), expected)
        support.wait_for(lambda: calc.stored() - before == 20000, 10, "stored 20000 in the log")

    def test_sends(self):
        before = calc.stored()
        for i in range(20000):
            self.client.send(b"s@%d@v%d" % (61 + i % 2, i))  # columns BI and BJ by turns
        self.assertEqual(self.client.ask(b"BJ10000", seconds=60), b"v19999")
        for column, first in (("BI", 0), ("BJ", 1)):
            with self.subTest(column=column):
                got = sheet.getCellRangeByName("%s1:%s10001" % (column, column)).getDataArray()
                self.assertEqual(got, tuple(("v%d" % i,) for i in range(first, 20000, 2))
                                 + (("",),))
        support.wait_for(lambda: calc.stored() - before == 20000, 10, "stored 20000 in the log")


if __name__ == "__main__":
    unittest.main(verbosity=2)
