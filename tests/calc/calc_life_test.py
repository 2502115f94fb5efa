"""orincalc's life with an office: attached to one the user runs (which it leaves running),
its own office killed under it, the --save files stored while it runs and when it stops, a saved
document opened again. Each office here is killed or stopped in the end."""
import csv
import os
import re
import shutil
import signal
import socket
import time
import unittest
import zipfile

import calc_support as support

JAPANESE = "値の保存"


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class UserOffice(unittest.TestCase):
    """An office that the user started, reached through --attach; each test has a spreadsheet of
    its own, the only one open in it."""

    @classmethod
    def setUpClass(cls):
        cls.port = free_tcp_port()
        cls.office, cls.profile = support.start_office(cls.port)
        cls.desktop = support.connect(
            "uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % cls.port)

    @classmethod
    def tearDownClass(cls):
        if cls.office.poll() is None:
            os.killpg(cls.office.pid, signal.SIGKILL)
        cls.office.wait()
        for pid in support.processes_with(cls.profile):  # an office restarted after a crash
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        for document in support.spreadsheets(self.desktop):
            document.close(True)
        # The spreadsheet the user has open (hidden: a headless office shows no window).
        support.new_hidden_spreadsheet(self.desktop)


class Attached(UserOffice):
    def test_values_land_and_the_office_stays(self):
        calc = support.Orincalc("--attach", "127.0.0.1:%d" % self.port, "--port", "5000")
        self.addCleanup(calc.kill)
        calc.wait_listening()
        client = support.Client()
        self.addCleanup(client.close)
        client.send(b"i@B2@attached")
        client.send(b"s@3@1.5")
        self.assertEqual(client.ask(b"C1"), b"1.5")
        sheet = support.first_sheet(self.desktop)
        self.assertEqual(sheet.getCellRangeByName("B2").getString(), "attached")
        self.assertEqual(calc.stop(), 0, calc.err())
        # The user's office and document are left as they were.
        self.assertIsNone(self.office.poll())
        self.assertEqual(support.first_sheet(self.desktop).getCellRangeByName("B2").getString(),
                         "attached")

    def test_attached_through_a_pipe(self):
        # A pipe takes only its owner's connections, a TCP port every local user's.
        calc = support.Orincalc("--attach", "pipe:orincalc-test-%d" % self.port, "--port", "5000")
        self.addCleanup(calc.kill)
        calc.wait_listening()
        self.assertIn("attached to the office on pipe orincalc-test-%d" % self.port, calc.out())
        client = support.Client()
        self.addCleanup(client.close)
        client.send(b"i@B3@through the pipe")
        self.assertEqual(client.ask(b"B3"), b"through the pipe")
        self.assertEqual(calc.stop(), 0, calc.err())
        self.assertIsNone(self.office.poll())

    def test_a_file_that_cannot_be_saved_at_the_end_gives_status_1(self):
        folder = support.new_folder()
        blocked, fine = os.path.join(folder, "blocked.ods"), os.path.join(folder, "fine.ods")
        calc = support.Orincalc("--attach", "127.0.0.1:%d" % self.port, "--port", "5000",
                                "--save", blocked, fine)
        self.addCleanup(calc.kill)
        calc.wait_listening()
        os.mkdir(blocked)  # a folder where the file should go
        self.assertEqual(calc.stop(), 1)
        self.assertIn("cannot save %s" % blocked, calc.err())
        self.assertIn("saved %s" % fine, calc.out())
        self.assertNotIn("orincalc: stopped", calc.out())
        # No temporary file is left behind.
        self.assertEqual(sorted(os.listdir(folder)), ["blocked.ods", "fine.ods"])

    def test_a_closed_document_ends_orincalc_with_an_error(self):
        calc = support.Orincalc("--attach", "127.0.0.1:%d" % self.port, "--port", "5000")
        self.addCleanup(calc.kill)
        calc.wait_listening()
        document = support.spreadsheets(self.desktop)[0]
        client = support.Client()
        self.addCleanup(client.close)
        client.send(b"s@3@2.5")
        self.assertEqual(client.ask(b"C1"), b"2.5")
        document.close(True)
        self.assertEqual(calc.process.wait(timeout=30), 1)
        self.assertIn("the document was closed", calc.err())

    def test_a_stalled_office_fills_memory_only_up_to_the_bound(self):
        calc = support.Orincalc("--attach", "127.0.0.1:%d" % self.port, "--port", "5000",
                                "--max-waiting", "100", "--busy-report", "0.4")
        self.addCleanup(calc.kill)
        calc.wait_listening()
        client = support.Client()
        self.addCleanup(client.close)
        office = support.office_children(self.office)
        os.kill(office, signal.SIGSTOP)  # as a dialog in a visible office: no call returns
        try:
            for row in range(1, 301):
                client.send(b"i@E%d@%d" % (row, row))
            time.sleep(1)  # the reader takes what it may meanwhile
        finally:
            os.kill(office, signal.SIGCONT)
        # The socket may still hold datagrams when the office wakes, so the drops can be
        # reported in more than one line: wait until every datagram is either stored or counted
        # as dropped, and only then ask (a request sent earlier could find the memory full too).
        def dropped_so_far():
            return sum(int(n) for n in re.findall(
                r"dropped (\d+) datagrams: the memory for datagrams that wait for Calc is full "
                r"\(--max-waiting 100, 256 MiB\)", calc.err()))

        dropped = support.wait_for(
            lambda: dropped_so_far() if dropped_so_far() + calc.stored() == 300 else 0, 30,
            "every datagram stored or counted as dropped")
        self.assertEqual(client.ask(b"E1"), b"1")
        kept = 300 - dropped
        self.assertGreaterEqual(kept, 100)
        self.assertEqual(calc.stored(), kept)
        # Every value kept is in its own cell, and the first 100 always fit. Which later ones
        # are kept depends on how the socket's backlog meets the memory as the office wakes.
        sheet = support.first_sheet(self.desktop)
        values = sheet.getCellRangeByName("E1:E300").getDataArray()
        filled = [r for r in range(1, 301) if values[r - 1] != ("",)]
        self.assertEqual(len(filled), kept)
        self.assertEqual(filled[:100], list(range(1, 101)))
        for r in filled:
            self.assertEqual(values[r - 1], (float(r),))
        # The log told why no answer came, and when the office answered again.
        self.assertRegex(calc.err(), r"the office has not answered for 0.4 s \(applying \d+ "
                         r"datagrams\); datagrams wait in memory\n(.*\n)*orincalc: the office "
                         r"answered again after \d+\.\d s\n")
        self.assertEqual(calc.stop(), 0)



class AttachedKilled(UserOffice):
    """The office is killed under orincalc: one of its own, since it does not come back."""

    def test_a_killed_office_ends_orincalc_with_an_error(self):
        calc = support.Orincalc("--attach", "127.0.0.1:%d" % self.port, "--port", "5000")
        self.addCleanup(calc.kill)
        calc.wait_listening()
        client = support.Client()
        self.addCleanup(client.close)
        client.send(b"s@3@3.5")
        self.assertEqual(client.ask(b"C1"), b"3.5")
        os.kill(support.office_children(self.office), signal.SIGKILL)
        self.assertNotEqual(calc.process.wait(timeout=30), 0)
        self.assertIn("stopping", calc.err())
        self.assertNotIn("orincalc: stopped", calc.out())


class OwnOffice(unittest.TestCase):
    def test_saves_while_running_and_at_the_end_then_reopens(self):
        folder = support.new_folder()
        ods, xlsx, csv_path = (os.path.join(folder, "book." + e) for e in ("ods", "xlsx", "csv"))
        calc = support.Orincalc("--save", ods, xlsx, csv_path, "--autosave", "1", "--port",
                                "5000", folder=folder)
        self.addCleanup(calc.kill)
        calc.wait_listening()
        client = support.Client()
        self.addCleanup(client.close)
        client.send(b"i@A1@" + JAPANESE.encode("cp932"))
        client.send(b"i@B1@42")
        client.send(b"i@C1@=B1/4")
        self.assertEqual(client.ask(b"C1"), b"10.5")
        # Stored by the autosave, while orincalc runs.
        support.wait_for(lambda: calc.out().count("orincalc: saved ") >= 3, 20, "an autosave")
        self.assertTrue(zipfile.is_zipfile(ods) and zipfile.is_zipfile(xlsx))
        client.send(b"i@A2@last value")
        profile = re.search(r"profile (\S+)", calc.out()).group(1)
        office = calc.office_pid()
        self.assertEqual(calc.stop(), 0, calc.err())
        # Saved once more on the way out; its office ended, its profile removed.
        self.assertRegex(calc.out(), r"saved .*book\.csv\norincalc: stopped\n$")
        self.assertFalse(support.running(office))
        self.assertEqual(support.processes_with(profile), [])
        self.assertFalse(os.path.exists(profile))
        self.assertEqual([n for n in os.listdir(folder) if n.endswith(".tmp")], [])
        with open(csv_path, encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows, [[JAPANESE, "42", "10.5"], ["last value", "", ""]])
        with zipfile.ZipFile(ods) as z:
            content = z.read("content.xml").decode("utf-8")
        self.assertIn(JAPANESE, content)
        self.assertIn("of:=[.B1]/4", content)
        with zipfile.ZipFile(xlsx) as z:
            self.assertIn("last value", z.read("xl/sharedStrings.xml").decode("utf-8"))

        # Each saved document opened again: the same texts and formula results. The office
        # under the last one is killed.
        for path in (xlsx, ods):
            with self.subTest(document=path):
                again = support.Orincalc("--doc", path, "--port", "5000",
                                         folder=support.new_folder())
                self.addCleanup(again.kill)
                again.wait_listening()
                self.assertIn("document " + path, again.out())
                self.assertEqual(client.ask(b"A1"), JAPANESE.encode("cp932"))
                self.assertEqual(client.ask(b"C1"), b"10.5")
                self.assertEqual(client.ask(b"A2"), b"last value")
                client.send(b"i@D1@=C1*2")  # formulas still compute
                self.assertEqual(client.ask(b"D1"), b"21")
                if path != ods:
                    self.assertEqual(again.stop(), 0)
        os.kill(again.office_pid(), signal.SIGKILL)
        self.assertNotEqual(again.process.wait(timeout=30), 0)
        self.assertRegex(again.err(), r"the office .*; up to \d+ datagrams received were not "
                         r"stored; stopping")
        # The killed office's lock file and pipe are removed.
        self.assertFalse(os.path.exists(os.path.join(folder, ".~lock.book.ods#")))
        self.assertFalse(os.path.exists("/tmp/OSL_PIPE_%d_%s" % (os.getuid(), again.pipe())))

    def test_saves_that_the_formats_cannot_hold(self):
        """A far cell: an .xls file is saved without it, said in the log, status 2; CSV texts
        that would run as formulas are escaped. A cell at XFD1048576: the CSV file, which would
        write every cell of the used area, is refused; .ods, .xlsx and .fods stay small."""
        folder = support.new_folder()
        xls, csv_path = os.path.join(folder, "book.xls"), os.path.join(folder, "book.csv")
        calc = support.Orincalc("--save", xls, csv_path, "--port", "5000", folder=folder)
        self.addCleanup(calc.kill)
        calc.wait_listening()
        client = support.Client()
        self.addCleanup(client.close)
        texts = ["=DDE(\"soffice\";\"/etc/passwd\";\"A1\")", "@SUM(1)", "\x00=7+7",
                 " =2+2", "a;=1+1", "-x", "-7"]
        for row, text in enumerate(texts, 1):
            client.send(b"i@A%d@%s" % (row, text.encode("cp932")))
        client.send(b"i@IW1@beyond")
        self.assertEqual(client.ask(b"IW1"), b"beyond")
        self.assertEqual(calc.stop(), 2, calc.err())
        self.assertIn("orincalc: saved %s without the cells beyond IV65536: the format holds "
                      "256 columns and 65,536 rows, the used area ends at IW7\n" % xls,
                      calc.err())
        self.assertNotIn("saved " + xls + "\n", calc.out())
        self.assertIn("saved " + csv_path + "\n", calc.out())
        with open(csv_path, "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual([line.split(b",")[0] for line in lines[:-1]],
                         [b'"\'=DDE(""soffice"";""/etc/passwd"";""A1"")"', b"'@SUM(1)",
                          b"'\x00=7+7", b"' =2+2", b'"a;=1+1"', b"'-x", b"-7"])
        self.assertEqual(lines[0].split(b",")[-1], b"beyond")
        self.assertEqual(lines[-1], b"")

        names = [os.path.join(folder, "far." + e) for e in ("ods", "xlsx", "fods", "csv")]
        calc = support.Orincalc("--save", *names, "--port", "5000", folder=support.new_folder())
        self.addCleanup(calc.kill)
        calc.wait_listening()
        client.send(b"i@A1@first")
        client.send(b"i@XFD1048576@last")
        self.assertEqual(client.ask(b"XFD1048576"), b"last")
        self.assertEqual(calc.stop(60), 1, calc.err())
        self.assertIn("orincalc: cannot save %s: the used area A1:XFD1048576 holds "
                      "17179869184 cells, and a CSV file writes every one of them (at most "
                      "16777216)\n" % names[3], calc.err())
        self.assertFalse(os.path.exists(names[3]))
        for name in names[:3]:
            with self.subTest(file=name):
                self.assertIn("saved " + name + "\n", calc.out())
                self.assertLess(os.path.getsize(name), 1 << 20)
        self.assertEqual([n for n in os.listdir(folder) if n.endswith(".tmp")], [])

    def test_a_killed_orincalc_takes_its_office_along(self):
        calc = support.Orincalc("--port", "5000")
        self.addCleanup(calc.kill)
        calc.wait_listening()
        # Killed, orincalc cannot remove the office's profile folder itself.
        profile = re.search(r"profile (\S+)", calc.out()).group(1)
        self.addCleanup(shutil.rmtree, profile, True)
        self.assertTrue(support.processes_with(profile))
        calc.process.kill()
        calc.process.wait()
        # No process of that office is left, the office itself or a starter of it.
        support.wait_for(lambda: not support.processes_with(profile), 20, "the office to end")


if __name__ == "__main__":
    unittest.main(verbosity=2)
