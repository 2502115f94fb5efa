"""orinsheet's page over HTTP: bad input answered with a clear 4xx (urllib, no browser), and the
page in a real browser (headless Chromium) while programs built on the library send values.

    PYTHONPATH=tests/support sheet_page_test.py --orinsheet PATH
        [--send-values PATH --plot-sine PATH --out DIR] [TEST...]
"""

import argparse
import http.client
import json
import os
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

# tests/support comes from PYTHONPATH (CTest names it).
from sheet_page import Orinsheet, chromium, close_chromium, free_port, wait_for

ARGS = None


def fetch(sheet, path, method="GET", timeout=10):
    """(status, content type, body) of one request; errors are answers too."""
    request = urllib.request.Request(sheet.url.rstrip("/") + path, method=method)
    try:
        with urllib.request.urlopen(request, timeout=timeout) as r:
            return r.status, r.headers.get("Content-Type", ""), r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers.get("Content-Type", ""), e.read()


def raw(sheet, data, timeout=10):
    """Sends bytes as they are and returns the head of the answer (empty when the server only
    closes)."""
    with socket.create_connection(("127.0.0.1", sheet.http_port), timeout=timeout) as s:
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        got = b""
        try:
            while b"\r\n\r\n" not in got:
                chunk = s.recv(65536)
                if not chunk:
                    break
                got += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        return got


class HttpInput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="orinsheet-http-")
        # The server's temporary folder is one of its own, so that the downloads' leftovers are
        # looked for there alone, not among other programs' files.
        self.tmp = os.path.join(self.dir.name, "tmp")
        os.mkdir(self.tmp)
        self.sheet = Orinsheet(ARGS.orinsheet, self.dir.name,
                               env=dict(os.environ, TMPDIR=self.tmp))
        self.sheet.wait_line(self.sheet.out, "page on " + self.sheet.url)
        self.sheet.send("i@B7@2.50", "i@A1@one", "s@3@1", "s@3@2", "s@3@x", "s@3@4")
        self.sheet.wait_stored(6)

    def tearDown(self):
        self.assertEqual(self.sheet.stop(), 0)
        self.assertEqual(self.sheet.out[-1], "orinsheet: stopped")
        self.dir.cleanup()

    def test_bad_requests_get_a_clear_4xx_and_the_server_goes_on(self):
        cases = [
            # method, path, status, words in the error
            ("GET", "/nope", 404, "no such page: /nope"),
            ("GET", "/api", 404, "no such page"),
            ("GET", "/api/cells", 400, "no range given"),
            ("GET", "/api/cells?range=", 400, "no range given"),
            ("GET", "/api/cells?range=A0:B2", 400, "bad range"),
            ("GET", "/api/cells?range=A1:XFE1", 400, "bad range"),
            ("GET", "/api/cells?range=A1:A1048577", 400, "bad range"),
            ("GET", "/api/cells?range=A1:B2:C3", 400, "bad range"),
            ("GET", "/api/cells?range=%00A1", 400, "bad range"),
            ("GET", "/api/cells?range=A1%3AB2%20", 400, "bad range"),
            ("GET", "/api/cells?range=" + "A" * 5000, 400, "bad range"),
            ("GET", "/api/cells?range=A1:XFD1048576", 400, "holds 17179869184 cells"),
            ("GET", "/api/cells?range=A1:CV1001", 400, "at most 100000"),
            ("GET", "/api/columns/0", 400, "bad column"),
            ("GET", "/api/columns/16385", 400, "bad column"),
            ("GET", "/api/columns/XFE", 400, "bad column"),
            ("GET", "/api/columns/A1", 400, "bad column"),
            ("GET", "/api/columns/", 400, "bad column"),
            ("GET", "/api/columns/-1", 400, "bad column"),
            ("GET", "/api/columns/1?last=0", 400, "last must be a whole number"),
            ("GET", "/api/columns/1?limit=100001", 400, "limit must be a whole number"),
            ("GET", "/api/columns/1?from=-3", 400, "from must be a whole number"),
            ("GET", "/api/columns/1?from=1048577", 400, "from must be a whole number"),
            ("GET", "/api/columns/1/2", 404, "no such page"),
            ("GET", "/export.pdf", 404, "no such page"),
            ("POST", "/api/stats", 405, "method POST is not allowed"),
            ("PUT", "/", 405, "method PUT is not allowed"),
            ("DELETE", "/api/cells?range=A1:B2", 405, "method DELETE is not allowed"),
            ("PATCH", "/api/events", 405, "method PATCH is not allowed"),
            ("OPTIONS", "/export.csv", 405, "method OPTIONS is not allowed"),
        ]
        for method, path, status, words in cases:
            with self.subTest(method=method, path=path[:60]):
                got, kind, body = fetch(self.sheet, path, method)
                self.assertEqual(got, status, body[:200])
                self.assertTrue(kind.startswith("application/json"), kind)
                self.assertIn(words, json.loads(body)["error"])
        # Requests that are not HTTP at all, or that no server takes in.
        for data, answer in [
            (b"BREW / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", b" 400 "),
            (b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", b" 414 "),
            (b"GET / HTTP/1.1\r\n" + b"X-Long: " + b"b" * 20000 + b"\r\n\r\n", b" 400 "),
            (b"\x00\xff\x16\x03\x01 not http\r\n\r\n", b" 400 "),
            (b"GET /../../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close"
             b"\r\n\r\n", b" 404 "),
        ]:
            with self.subTest(raw=data[:30]):
                reply = raw(self.sheet, data)
                self.assertTrue(reply.startswith(b"HTTP/1.1") or reply == b"", reply[:80])
                if reply:
                    self.assertIn(answer, reply.split(b"\r\n")[0])
        # Still serving, and the datagrams still go in.
        self.assertEqual(self.sheet.process.poll(), None)
        self.sheet.send("i@C9@after")
        self.sheet.wait_stored(1)
        status, _, body = fetch(self.sheet, "/api/cells?range=C9")
        self.assertEqual((status, json.loads(body)["cells"][0]["text"]), (200, "after"))

    def test_good_requests(self):
        status, kind, body = fetch(self.sheet, "/api/cells?range=d20:a1")
        self.assertEqual((status, kind), (200, "application/json"))
        got = json.loads(body)
        self.assertEqual(got["range"], "A1:D20")
        self.assertEqual([(c["cell"], c["text"], c["number"]) for c in got["cells"]],
                         [("A1", "one", False), ("C1", "1", True), ("C2", "2", True),
                          ("C3", "x", False), ("C4", "4", True), ("B7", "2.50", True)])
        # A range of the largest size allowed, sent as it is even to a client that takes
        # brotli (which httplib would spend seconds on for a large answer).
        request = urllib.request.Request(self.sheet.url + "api/cells?range=A1:CV1000",
                                         headers={"Accept-Encoding": "br, gzip, deflate"})
        with urllib.request.urlopen(request, timeout=10) as r:
            self.assertEqual((r.status, r.headers.get("Content-Encoding")), (200, None))
            self.assertEqual(len(json.loads(r.read())["cells"]), 6)
        # Numbers of a column, texts skipped, by number or letters, in pages or from the end.
        for path, points, nxt in [
            ("/api/columns/3", [[1, 1], [2, 2], [4, 4]], None),
            ("/api/columns/c", [[1, 1], [2, 2], [4, 4]], None),
            ("/api/columns/3?limit=2", [[1, 1], [2, 2]], 3),
            ("/api/columns/3?from=3&limit=2", [[4, 4]], None),
            ("/api/columns/3?last=2", [[2, 2], [4, 4]], None),
            ("/api/columns/1", [], None),
            ("/api/columns/XFD", [], None),
        ]:
            with self.subTest(path=path):
                status, _, body = fetch(self.sheet, path)
                got = json.loads(body)
                self.assertEqual((status, got["points"], got["next"]), (200, points, nxt))
        status, _, body = fetch(self.sheet, "/api/stats")
        stats = json.loads(body)
        self.assertEqual((stats["datagrams"], stats["cells"], stats["sendColumns"]), (6, 6, [3]))
        self.assertEqual((stats["usedRange"], stats["malformed"]), ("A1:C7", 0))
        # The downloads are the export command's files.
        self.sheet.send("i@A2@with,comma")
        self.sheet.wait_stored(1)
        status, kind, csv = fetch(self.sheet, "/export.csv")
        self.assertEqual((status, kind), (200, "text/csv"))
        exported = os.path.join(self.dir.name, "export.csv")
        subprocess.run([ARGS.orinsheet, "export", self.sheet.book, exported], check=True)
        with open(exported, "rb") as f:
            self.assertEqual(csv, f.read())
        status, kind, xlsx = fetch(self.sheet, "/export.xlsx")
        self.assertEqual(status, 200)
        self.assertIn("spreadsheetml", kind)
        self.assertEqual(xlsx[:2], b"PK")
        # Nothing of the downloads stays behind in the server's temporary folder.
        self.assertEqual(os.listdir(self.tmp), [])

    def test_event_stream_sends_cells_after_their_commit(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.sheet.http_port, timeout=10)
        conn.request("GET", "/api/events")
        response = conn.getresponse()
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Content-Type"), "text/event-stream")
        self.sheet.send("i@E5@live", "x@bad", "i@E6@" + "L" * 2000,
                        "i@E7@" + "\u65e5" * 200,  # 600 bytes of UTF-8
                        b"i@E8@" + ("\u3042" * 300).encode("cp932"))  # 600 of Shift-JIS
        events, text = [], b""
        deadline = time.monotonic() + 10

        def changed():
            return [c for e in events if e[0] == "cells" for c in e[1]["cells"]]
        while time.monotonic() < deadline and len(changed()) < 4:
            text += response.read1(65536)
            while b"\n\n" in text:
                block, text = text.split(b"\n\n", 1)
                fields = dict(line.split(b": ", 1) for line in block.split(b"\n")
                              if b": " in line)
                if b"event" in fields:
                    events.append((fields[b"event"].decode(), json.loads(fields[b"data"])))
        conn.close()
        cells = [e[1] for e in events if e[0] == "cells"]
        self.assertTrue(cells, events)
        # row, column, text, number, sent by s@, cut, kind (0: a text as sent): the stream
        # carries the start of a long text, /api/cells the whole.
        # A cut falls between two characters of the UTF-8 text, at most 512 bytes.
        self.assertEqual(changed(), [[5, 5, "live", 0, 0, 0, 0], [6, 5, "L" * 512, 0, 0, 1, 0],
                                     [7, 5, "\u65e5" * 170, 0, 0, 1, 0],
                                     [8, 5, "\u3042" * 170, 0, 0, 1, 0]])
        self.assertGreater(cells[0]["commitMs"], 0)
        self.assertEqual(json.loads(fetch(self.sheet, "/api/cells?range=E6")[2])
                         ["cells"][0]["text"], "L" * 2000)
        stats = [e[1] for e in events if e[0] == "stats"]
        self.assertTrue(stats)

    def test_formulas_reach_the_page_with_their_values(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.sheet.http_port, timeout=10)
        conn.request("GET", "/api/events")
        response = conn.getresponse()
        self.sheet.send("i@Q1@2", "i@Q2@3", "i@R1@=Q1*Q2", "i@R2@=Q1/0", "i@R3@=R1+1",
                        "i@R4@4.5")

        def cell(name):
            found = json.loads(fetch(self.sheet, "/api/cells?range=" + name)[2])["cells"]
            return found[0] if found else None
        wait_for(lambda: (cell("R3") or {}).get("value") == "7", what="R3's value")
        self.assertEqual(cell("R1"), {"cell": "R1", "row": 1, "column": 18, "text": "=Q1*Q2",
                                      "formula": True, "value": "6", "number": True})
        self.assertEqual(cell("R2")["value"], "#DIV/0!")
        self.assertFalse(cell("R2")["number"])
        # The column's points are the formulas' numbers and the numbers sent, by row.
        points = json.loads(fetch(self.sheet, "/api/columns/R")[2])["points"]
        self.assertEqual(points, [[1, 6], [3, 7], [4, 4.5]])
        self.assertEqual(json.loads(fetch(self.sheet, "/api/columns/R?last=2")[2])["points"],
                         [[3, 7], [4, 4.5]])
        # The stream tells of the formula's text (kind 1) and then of its value (kind 2).
        text, seen = b"", []
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and [3, 18, "7", 1, 0, 0, 2] not in seen:
            text += response.read1(65536)
            for block in text.split(b"\n\n")[:-1]:
                if b"event: cells" in block:
                    data = block.split(b"data: ", 1)[1]
                    seen += [c for c in json.loads(data)["cells"] if c not in seen]
            text = text[text.rfind(b"\n\n") + 2:] if b"\n\n" in text else text
        conn.close()
        self.assertIn([3, 18, "7", 1, 0, 0, 2], seen)
        self.assertTrue(all(c[6] in (1, 2) for c in seen if c[1] == 18 and c[0] < 4), seen)

    def cell_json(self, name):
        found = json.loads(fetch(self.sheet, "/api/cells?range=" + name)[2])["cells"]
        return found[0] if found else None

    def test_formula_values_keep_coming_while_their_precedents_change(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.sheet.http_port, timeout=10)
        conn.request("GET", "/api/events")
        response = conn.getresponse()
        values, stop = [], threading.Event()

        def read():
            text = b""
            while not stop.is_set():
                try:
                    chunk = response.read1(65536)
                except (OSError, AttributeError, ValueError):  # closed at the end
                    return
                if not chunk:
                    return
                text += chunk
                *blocks, text = text.split(b"\n\n")
                for block in blocks:
                    if b"event: cells" in block:
                        for c in json.loads(block.split(b"data: ", 1)[1])["cells"]:
                            if c[:2] == [1, 20] and c[6] == 2:
                                values.append((time.monotonic(), c[2]))
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        # 2,000 formulas over S1, whose value changes every 20 ms for two seconds.
        self.sheet.send("i@S1@0", *["i@T%d@=S1+%d" % (i, i) for i in range(1, 2001)])
        wait_for(lambda: (self.cell_json("T2000") or {}).get("value") == "2000", what="T2000")
        for k in range(1, 101):
            self.sheet.send("i@S1@%d" % k)
            time.sleep(0.02)
        last_write = time.monotonic()
        wait_for(lambda: (self.cell_json("T1") or {}).get("value") == "101", what="T1 at the end")
        stop.set()
        conn.close()
        during = [v for t, v in values if t < last_write and v not in ("0", "1")]
        self.assertGreaterEqual(len(during), 3, values)

    def test_a_busy_book_shows_what_is_committed(self):
        self.sheet.send("i@S1@5", "i@S2@=S1*2")
        wait_for(lambda: (self.cell_json("S2") or {}).get("value") == "10", what="S2's value")
        book = sqlite3.connect(self.sheet.book, timeout=0, isolation_level=None)
        try:
            book.execute("BEGIN IMMEDIATE")  # another program holds the write lock
            self.sheet.send("i@S2@plain")
            self.sheet.wait_line(self.sheet.err, "in memory and trying again")
            self.assertEqual(self.cell_json("S2"), {"cell": "S2", "row": 2, "column": 19,
                                                    "text": "=S1*2", "formula": True,
                                                    "value": "10", "number": True})
            self.assertIn([2, 10], json.loads(fetch(self.sheet, "/api/columns/S")[2])["points"])
        finally:
            book.execute("ROLLBACK")
            book.close()
        wait_for(lambda: self.cell_json("S2")["text"] == "plain", what="S2 stored")
        self.assertNotIn("formula", self.cell_json("S2"))
        self.assertNotIn([2, 10], json.loads(fetch(self.sheet, "/api/columns/S")[2])["points"])

    def test_browsers_that_stall_never_hold_up_the_datagrams(self):
        # Event streams whose readers never read: their socket buffers fill while a flood comes.
        stalled = []
        for _ in range(3):
            s = socket.create_connection(("127.0.0.1", self.sheet.http_port), timeout=10)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            stalled.append(s)
        # One more than the page allows at once is turned away, and says why.
        extra = [socket.create_connection(("127.0.0.1", self.sheet.http_port), timeout=10)
                 for _ in range(13)]
        for s in extra:
            s.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        for s in extra:
            self.assertIn(b" 200 ", s.recv(4096).split(b"\r\n")[0], self.sheet.err)
        status, _, body = fetch(self.sheet, "/api/events")
        self.assertEqual(status, 503)
        self.assertIn("too many open event streams", json.loads(body)["error"])
        for s in extra:
            s.close()
        text = "x" * 150
        count = 30000
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            for i in range(count):
                udp.sendto(("i@A%d@%s%d" % (i + 1, text, i)).encode(),
                           ("127.0.0.1", self.sheet.udp_port))
                # At most a thousand wait in the socket's queue, which is all it holds for sure.
                if i % 1000 == 999:
                    self.sheet.wait_stored(1000, timeout=60)
        status, _, body = fetch(self.sheet, "/api/cells?range=A%d" % count)
        self.assertEqual(json.loads(body)["cells"][0]["text"], text + str(count - 1))
        for s in stalled:
            s.close()
        # Streams are taken again once the stalled ones are gone.
        wait_for(lambda: fetch(self.sheet, "/api/stats")[0] == 200, what="stats")
        # A page that is thousands of changes behind is told to read the book afresh.
        seq = json.loads(fetch(self.sheet, "/api/stats")[2])["seq"]
        conn = http.client.HTTPConnection("127.0.0.1", self.sheet.http_port, timeout=10)
        conn.request("GET", "/api/events?after=1")
        response = conn.getresponse()
        self.assertEqual(response.status, 200)
        got = b""
        deadline = time.monotonic() + 60
        while b"event: reset" not in got:
            self.assertLess(time.monotonic(), deadline, got[-2000:])
            chunk = response.read1(65536)
            self.assertTrue(chunk, "the stream ended before its reset")
            got += chunk
        self.assertIn(b'event: reset\ndata: {"seq":%d}' % seq, got)
        conn.close()

    def head(self, path, *headers):
        """Status line and headers (lower-case names) of a GET with the given header lines."""
        data = ("GET %s HTTP/1.1\r\n%s\r\n" % (path, "".join(h + "\r\n" for h in headers)))
        reply = raw(self.sheet, data.encode())
        lines = reply.split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
        fields = dict((k.strip().lower(), v.strip()) for k, _, v in
                      (line.partition(":") for line in lines[1:]))
        return int(lines[0].split()[1]), fields

    def test_foreign_hosts_other_sites_and_ranges_are_refused(self):
        port = self.sheet.http_port
        host = "Host: 127.0.0.1:%d" % port
        cases = [
            # DNS rebinding: a foreign name that resolves to 127.0.0.1.
            ("/api/stats", ["Host: evil.example"], 403),
            ("/api/stats", ["Host: evil.example:%d" % port], 403),
            ("/", ["Host: 127.0.0.1.evil.example:%d" % port], 403),
            ("/export.csv", ["Host: localhost.evil.example"], 403),
            ("/api/stats", ["Host: 127.0.0.1:%d" % (port + 1)], 403),
            ("/api/stats", ["Host: 127.0.0.1:%d" % port], 200),
            ("/api/stats", ["Host: 127.0.0.1"], 200),
            ("/api/stats", ["Host: localhost:%d" % port], 200),
            ("/", ["Host: [::1]:%d" % port], 200),
            # Starts of the book's data from another site's page (fetch with mode no-cors).
            ("/export.csv", [host, "Sec-Fetch-Site: cross-site"], 403),
            ("/export.xlsx", [host, "Sec-Fetch-Site: same-site"], 403),
            ("/api/cells?range=A1:B2", [host, "Origin: http://evil.example"], 403),
            ("/api/stats", [host, "Origin: null"], 403),
            ("/api/stats", [host, "Origin: http://127.0.0.1:%d" % (port + 1)], 403),
            ("/export.csv", [host, "Sec-Fetch-Site: same-origin",
                             "Origin: http://localhost:%d" % port], 200),
            ("/export.csv", [host, "Sec-Fetch-Site: none"], 200),
            ("/", [host, "Sec-Fetch-Site: cross-site"], 200),  # a link to the page itself
            # Byte ranges: refused, not served from the start of the body once per range.
            ("/export.csv", [host, "Range: bytes=99999999-"], 416),
            ("/api/stats", [host, "Range: " + "bytes=" + ",".join(["0-"] * 800)], 416),
        ]
        for path, headers, status in cases:
            with self.subTest(path=path, headers=headers):
                got, fields = self.head(path, *headers)
                self.assertEqual(got, status, fields)
                self.assertEqual(fields.get("x-frame-options"), "DENY")
                self.assertEqual(fields.get("content-security-policy"), "frame-ancestors 'none'")
                self.assertEqual(fields.get("x-content-type-options"), "nosniff")
                if status != 200:
                    self.assertEqual(fields.get("connection"), "close")

    def test_slow_and_idle_connections_leave_the_page_answering(self):
        # 40 connections that trickle a header a byte at a time (each byte within httplib's
        # read time-out), and 150 that send nothing: /api/stats still answers meanwhile.
        port = self.sheet.http_port
        slow = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(40)]
        idle = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(150)]
        stop = threading.Event()

        def trickle():
            for s in slow:
                s.sendall(b"GET /api/stats HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
            while not stop.wait(0.5):
                for s in slow:
                    try:
                        s.sendall(b"a")
                    except OSError:
                        pass
        trickler = threading.Thread(target=trickle)
        trickler.start()
        try:
            time.sleep(1)  # every slow connection has its thread by now
            for _ in range(3):
                status, _, body = fetch(self.sheet, "/api/stats", timeout=8)
                self.assertEqual(status, 200)
                self.assertIn("datagrams", json.loads(body))
        finally:
            stop.set()
            trickler.join()
            for s in slow + idle:
                s.close()

    def test_range_reads_take_turns(self):
        # 24 readers of 100,000 cells at once: at most 4 read the book at a time, the others
        # wait for their turn, and every one is answered.
        import sqlite3
        with sqlite3.connect(self.sheet.book) as db:
            db.executemany("INSERT OR REPLACE INTO cells (row, col, text, is_number) "
                           "VALUES (?, ?, ?, 0)", ((r, c, "text %d" % r) for r in range(1, 25001)
                                                   for c in (1, 2, 3, 4)))
        results, seen = [], []
        readers = [threading.Thread(target=lambda: results.append(
            fetch(self.sheet, "/api/cells?range=A1:D25000", timeout=60)[0])) for _ in range(24)]
        for t in readers:
            t.start()
        while any(t.is_alive() for t in readers):
            reads = json.loads(fetch(self.sheet, "/api/stats")[2])["reads"]
            seen.append((reads["running"], reads["waiting"]))
        for t in readers:
            t.join()
        self.assertEqual(results, [200] * 24)
        self.assertLessEqual(max(r for r, _ in seen), 4, seen)
        self.assertGreater(max(w for _, w in seen), 0, seen)

    def test_a_refused_event_stream_closes_its_connection(self):
        streams = [socket.create_connection(("127.0.0.1", self.sheet.http_port), timeout=10)
                   for _ in range(16)]
        try:
            for s in streams:
                s.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            for s in streams:
                self.assertIn(b" 200 ", s.recv(4096).split(b"\r\n")[0])
            with socket.create_connection(("127.0.0.1", self.sheet.http_port), timeout=10) as s:
                s.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                got = b""
                while True:  # until the server closes (a kept-alive one would wait 2 s)
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    got += chunk
                self.assertIn(b" 503 ", got.split(b"\r\n")[0])
                self.assertIn(b"\r\nConnection: close\r\n", got)
        finally:
            for s in streams:
                s.close()

    def test_exports_run_two_at_a_time_and_tell_of_cut_cells(self):
        self.sheet.send("i@A2@" + "x" * 40000)
        self.sheet.wait_stored(1)
        status, _, body = fetch(self.sheet, "/export.xlsx")
        self.assertEqual(status, 200)
        got, fields = self.head("/export.xlsx", "Host: 127.0.0.1")
        self.assertEqual((got, fields.get("x-orinsheet-cut-cells")), (200, "1"))
        self.assertIn("A2: the value has 40000 characters", fields.get("x-orinsheet-cut"))
        self.sheet.wait_line(self.sheet.err, "page export: A2: the value has 40000 characters")
        # A large book: of eight exports at once, at most two run, the others are told so.
        import sqlite3
        with sqlite3.connect(self.sheet.book) as db:
            db.executemany("INSERT OR REPLACE INTO cells (row, col, text, is_number) "
                           "VALUES (?, ?, ?, 0)", ((r, c, "text %d" % r) for r in range(1, 50001)
                                                   for c in (4, 5, 6, 7)))
        results = []
        threads = [threading.Thread(target=lambda: results.append(
            fetch(self.sheet, "/export.xlsx", timeout=60)[0])) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(sorted(set(results)), [200, 503], results)
        self.assertLessEqual(2, results.count(200))

    def test_page_files_are_served(self):
        for path, kind, words in [("/", "text/html", b"<title>orinsheet</title>"),
                                  ("/index.html", "text/html", b"main.js"),
                                  ("/main.js", "text/javascript", b"import"),
                                  ("/stream.js", "text/javascript", b"EventSource"),
                                  ("/sheet.css", "text/css", b"#grid"),
                                  ("/chart.js", "text/javascript", b"Chart.js v")]:
            with self.subTest(path=path):
                status, got, body = fetch(self.sheet, path)
                self.assertEqual(status, 200)
                self.assertTrue(got.startswith(kind), got)
                self.assertIn(words, body)


class Installed(unittest.TestCase):
    """The page comes with the program: an installed orinsheet serves it and Chart.js."""

    def test_the_installed_program_serves_its_page(self):
        if not ARGS.build_dir:
            self.skipTest("needs --build-dir")
        with tempfile.TemporaryDirectory(prefix="orinsheet-installed-") as d:
            prefix = os.path.join(d, "prefix")
            subprocess.run(["cmake", "--install", ARGS.build_dir, "--prefix", prefix],
                           check=True, capture_output=True)
            program = os.path.join(prefix, "bin", "orinsheet")
            with Orinsheet(program, d) as sheet:
                sheet.wait_line(sheet.out, "page on")
                for path, words in [("/", b"<title>orinsheet</title>"),
                                    ("/stream.js", b"EventSource"),
                                    ("/chart.js", b"Chart.js v")]:
                    status, _, body = fetch(sheet, path)
                    self.assertEqual(status, 200, path)
                    self.assertIn(words, body)


class HttpPort(unittest.TestCase):
    def test_a_taken_page_port_leaves_the_datagrams_working(self):
        with tempfile.TemporaryDirectory(prefix="orinsheet-http-") as d, \
                socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            sheet = Orinsheet(ARGS.orinsheet, d, http_port=port)
            line = sheet.wait_line(sheet.err, "cannot serve the page")
            self.assertEqual(line, "orinsheet: cannot serve the page on http://127.0.0.1:%d/: "
                                   "Address already in use; datagrams are still taken" % port)
            sheet.send("i@A1@still")
            sheet.wait_stored(1)
            self.assertEqual(sheet.stop(), 0)

    def test_a_second_orinsheet_does_not_share_the_page_port(self):
        # Two servers of two books on one page port would answer for either book at random.
        with tempfile.TemporaryDirectory(prefix="orinsheet-http-") as d:
            os.mkdir(os.path.join(d, "one"))
            os.mkdir(os.path.join(d, "two"))
            first = Orinsheet(ARGS.orinsheet, os.path.join(d, "one"))
            first.wait_line(first.out, "page on")
            second = Orinsheet(ARGS.orinsheet, os.path.join(d, "two"),
                               http_port=first.http_port)
            second.wait_line(second.err, "cannot serve the page on %s" % first.url)
            for _ in range(20):
                status, _, body = fetch(first, "/api/stats")
                self.assertEqual(json.loads(body)["book"], first.book)
            self.assertEqual(second.stop(), 0)
            self.assertEqual(first.stop(), 0)

    def test_http_0_serves_no_page(self):
        with tempfile.TemporaryDirectory(prefix="orinsheet-http-") as d:
            sheet = Orinsheet(ARGS.orinsheet, d, http_port=0)
            sheet.send("i@A1@x")
            sheet.wait_stored(1)
            self.assertEqual(sheet.stop(), 0)
            self.assertFalse([l for l in sheet.out if "page on" in l], sheet.out)
            self.assertEqual(sheet.err, [])


class BrowserPage(unittest.TestCase):
    """The page in headless Chromium while programs built on the library send to orinsheet on the
    protocol's port 5000."""

    def setUp(self):
        for option in ("send_values", "plot_sine"):
            if not getattr(ARGS, option):
                self.skipTest("needs --send-values and --plot-sine")
        self.dir = tempfile.TemporaryDirectory(prefix="orinsheet-page-")
        self.sheet = Orinsheet(ARGS.orinsheet, self.dir.name, udp_port=5000)
        self.sheet.wait_line(self.sheet.out, "page on " + self.sheet.url)
        self.driver = chromium(1400, 900)
        self.driver.get(self.sheet.url)
        wait_for(lambda: self.js("return document.body.dataset.ready === '1'"), what="page ready")

    def tearDown(self):
        close_chromium(self.driver)
        self.assertEqual(self.sheet.stop(), 0)
        self.dir.cleanup()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def cell(self, name):
        return self.js("""const td = document.querySelector('td[data-cell="' + arguments[0] + '"]');
                          return td ? [td.textContent, td.className] : null;""", name)

    def chart(self, letters):
        return self.js("""const c = document.querySelector('.chart[data-column="' + arguments[0] + '"]');
                          return c ? {points: Number(c.dataset.points), lastRow: c.dataset.lastRow,
                                      lastValue: c.dataset.lastValue} : null;""", letters)

    def watch(self, name, text):
        """From now on, notes the cell's classes at the moment it first shows `text`."""
        self.js("""
            const td = document.querySelector('td[data-cell="' + arguments[0] + '"]');
            window.watched = null;
            const watcher = new MutationObserver(() => {
              if (td.textContent === arguments[1] && window.watched === null) {
                window.watched = {classes: td.className, at: performance.now()};
                watcher.disconnect();
              }
            });
            watcher.observe(td, {childList: true, characterData: true, subtree: true});""",
                name, text)

    def watched(self):
        return wait_for(lambda: self.js("return window.watched"), what="watched cell")["classes"]

    def watched_at(self):
        return self.js("return window.watched.at")

    def run_program(self, *args):
        done = subprocess.run([*args], cwd=self.dir.name, capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout[-500:] + done.stderr[-500:])

    def send_values(self):
        """send_values: s@5@42, s@6@3.14, s@7@hello, then A1:C5 through i@."""
        self.run_program(ARGS.send_values, ".")
        wait_for(lambda: self.cell("C5") and self.cell("C5")[0] == "2.50", what="C5")

    def plot_sine(self):
        """plot_sine: 300 steps into columns A and B (below what is there), labels into C."""
        self.run_program(ARGS.plot_sine, ".", "300", "2")
        wait_for(lambda: self.chart("A") and self.chart("A")["points"] == 300, what="chart A")

    def test_an_empty_book_is_a_grid_of_letters_and_numbers(self):
        heads = self.js("return [...document.querySelectorAll('#grid thead th')]"
                        ".slice(1, 4).map(th => th.textContent)")
        self.assertEqual(heads, ["A", "B", "C"])
        self.assertEqual(self.js("return document.querySelector('#grid tbody tr th').textContent"),
                         "1")
        self.assertEqual(self.cell("B3"), ["", "outside"])

    def test_cells_fill_live_and_changed_ones_are_marked(self):
        self.watch("B3", "9")
        self.send_values()
        for name, text in [("A1", "row 1"), ("B3", "9"), ("C2", "1.00"), ("E1", "42"),
                           ("F1", "3.14"), ("G1", "hello, sheet")]:
            self.assertEqual(self.cell(name)[0], text, name)
        # Numbers stand right, changed cells are marked for a second.
        self.assertIn("number", self.cell("B3")[1])
        self.assertNotIn("number", self.cell("A1")[1])
        self.assertIn("fresh", self.watched())
        wait_for(lambda: "fresh" not in self.cell("B3")[1], timeout=5, what="highlight to fade")

    def test_send_columns_and_picked_columns_get_charts_that_grow(self):
        self.send_values()
        # Send columns get charts by themselves; texts are no points.
        wait_for(lambda: self.chart("E") and self.chart("E")["points"] == 1, what="chart E")
        self.assertEqual(self.chart("F")["points"], 1)
        self.assertEqual(self.chart("G")["points"], 0)
        # A column picked by hand: B's squares.
        self.driver.find_element("id", "pick-column").send_keys("B\n")
        wait_for(lambda: self.chart("B") and self.chart("B")["points"] == 5, what="chart B")
        self.assertEqual(self.chart("B")["lastValue"], "25")
        self.assertIn("#charts=B", self.driver.current_url)
        self.plot_sine()
        wait_for(lambda: self.chart("B")["points"] == 305, what="chart B grown")
        self.assertEqual(self.chart("A")["lastRow"], "305")  # A1:A5 hold texts
        self.assertEqual(self.chart("C")["points"], 5)  # C6:C11 are the labels, skipped
        # The chart's canvas has the line drawn in it: the line colour in many pixels.
        drawn = self.js("""
            const canvas = document.querySelector('.chart[data-column="A"] canvas');
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let n = 0;
            for (let i = 0; i < data.length; i += 4)
              if (Math.abs(data[i] - 47) < 40 && Math.abs(data[i + 1] - 111) < 40 &&
                  Math.abs(data[i + 2] - 222) < 40 && data[i + 3] > 128) ++n;
            return n;""")
        self.assertGreater(drawn, 300)

    def test_formulas_show_their_values_and_follow_their_precedents_live(self):
        self.sheet.send(b"i@A1@1", b"i@A2@2", b"i@A3@3", b"i@B1@=SUM(A1:A3)", b"i@B2@=A1*2",
                        b"i@B3@=A2*2", b"i@B4@=1/0", b"i@B5@=nope(")
        for name, text in [("B1", "6"), ("B2", "2"), ("B3", "4"), ("B4", "#DIV/0!"),
                           ("B5", "=nope(")]:
            wait_for(lambda: self.cell(name)[0] == text,
                     what="%s showing %r, not %r" % (name, text, self.cell(name)))
        # Formula cells are set apart; a text kept for a formula that does not parse is not one.
        self.assertIn("formula", self.cell("B1")[1])
        self.assertIn("number", self.cell("B1")[1])
        self.assertNotIn("number", self.cell("B4")[1])
        self.assertNotIn("formula", self.cell("B5")[1])
        self.assertNotIn("formula", self.cell("A1")[1])
        corner = self.js("return getComputedStyle(document.querySelector("
                         "'td[data-cell=\"B1\"]')).backgroundImage")
        self.assertIn("linear-gradient", corner)
        # The formula bar shows the selected cell's formula, the grid its value.
        self.driver.find_element("css selector", 'td[data-cell="B1"]').click()
        formula_bar = lambda: self.js("return document.getElementById('formula-text').textContent")
        wait_for(lambda: formula_bar() == "=SUM(A1:A3)", what="formula bar")
        self.driver.find_element("id", "pick-column").send_keys("B\n")
        wait_for(lambda: self.chart("B") and self.chart("B")["points"] == 3, what="chart B")
        self.assertEqual(self.chart("B")["lastValue"], "4")
        # A precedent changes: the values, the chart and the selected cell's line follow.
        self.sheet.send(b"i@A2@10")
        wait_for(lambda: self.cell("B1")[0] == "14", what="B1 follows A2")
        self.assertIn("formula", self.cell("B1")[1])
        wait_for(lambda: self.cell("B3")[0] == "20", what="B3 follows A2")
        wait_for(lambda: self.chart("B")["lastValue"] == "20", what="chart B follows A2")
        self.assertEqual(formula_bar(), "=SUM(A1:A3)")
        # A formula cell that gets a plain value is a plain cell again.
        self.sheet.send(b"i@B1@plain")
        wait_for(lambda: self.cell("B1")[0] == "plain", what="B1 plain")
        self.assertNotIn("formula", self.cell("B1")[1])
        wait_for(lambda: formula_bar() == "plain", what="formula bar of a plain cell")
        wait_for(lambda: self.chart("B")["points"] == 2, what="chart B without B1")

    def test_the_status_line_counts_cells_and_dropped_datagrams_with_reasons(self):
        self.send_values()
        self.sheet.send(b"x@oops", b"i@ZZZZ1@v")
        wait_for(lambda: self.js("return document.getElementById('status').dataset.malformed")
                 == "2", what="malformed count")
        reasons = self.js("return document.getElementById('reasons').textContent")
        self.assertIn('unknown kind "x"', reasons)
        self.assertIn('bad cell name "ZZZZ1"', reasons)
        wait_for(lambda: self.js("return document.getElementById('status').dataset.cells")
                 == str(3 + 15), what="cell count")

    def test_the_grid_goes_far_down_the_book_and_stays_there(self):
        self.send_values()
        self.plot_sine()
        # Rows it never loaded before.
        box = self.driver.find_element("id", "goto-cell")
        box.send_keys("A300\n")
        wait_for(lambda: self.cell("A300") and self.cell("A300")[0] != "", what="A300")
        self.assertEqual(self.cell("A300")[0], self.fetch_cell("A300"))
        # Beyond the used range too, and the view stays there when the counts come again.
        box.clear()
        box.send_keys("Z5000\n")
        wait_for(lambda: self.cell("Z5000"), what="Z5000")
        self.assertEqual(self.cell("Z5000"), ["", "outside"])
        seq = self.js("return document.getElementById('status').dataset.cells")
        time.sleep(1.3)  # a stats event comes each second
        self.assertEqual(self.cell("Z5000"), ["", "outside"], seq)

    def test_the_readme_picture_shows_grid_charts_and_a_fresh_cell(self):
        self.send_values()
        self.driver.find_element("id", "pick-column").send_keys("B\n")
        wait_for(lambda: self.chart("B") and self.chart("B")["points"] == 5, what="chart B")
        self.plot_sine()
        wait_for(lambda: self.chart("B")["points"] == 305, what="chart B grown")
        # Two formulas over B's squares, shown by their values.
        self.sheet.send(b"i@D1@=SUM(B1:B5)", b"i@D2@=AVERAGE(B1:B5)")
        wait_for(lambda: self.cell("D2")[0] == "11", what="D2's value")
        self.driver.find_element("css selector", 'td[data-cell="D1"]').click()
        wait_for(lambda: self.js("return document.getElementById('formula-text').textContent")
                 == "=SUM(B1:B5)", what="D1's formula in the bar")
        # One more live value, so that the picture shows a highlighted cell; a busy machine may
        # take the picture after the highlight went, so it is taken again then.
        path = os.path.join(ARGS.out, "sheet-page.png")
        for attempt in range(5):
            value = "live!" if attempt == 0 else "live %d" % attempt
            self.watch("D3", value)
            self.sheet.send(b"i@D3@" + value.encode())
            self.assertIn("fresh", self.watched())
            self.assertTrue(self.driver.save_screenshot(path))
            if self.js("return performance.now() - arguments[0] < 900", self.watched_at()):
                break
        self.check_picture(path)

    def fetch_cell(self, name):
        with urllib.request.urlopen(self.sheet.url + "api/cells?range=" + name) as r:
            cells = json.loads(r.read())["cells"]
            return cells[0]["text"] if cells else ""

    def check_picture(self, path):
        from PIL import Image

        image = Image.open(path).convert("RGB")
        self.assertEqual(image.size, (1400, 900))
        colours = image.getcolors(1 << 20)
        count = {rgb: n for n, rgb in colours}

        def near(target, tolerance=30):
            return sum(n for rgb, n in count.items()
                       if all(abs(a - b) <= tolerance for a, b in zip(rgb, target)))

        self.assertGreater(near((36, 50, 74), 4), 20000)   # the header bar
        self.assertGreater(near((47, 111, 222)), 1500)     # chart lines
        self.assertGreater(near((255, 229, 138), 12), 300)  # the fresh cell
        self.assertGreater(near((208, 212, 218), 6), 10000)  # grid lines
        self.assertGreater(near((45, 161, 96), 12), 20)  # the formula cells' corners

    def test_a_link_naming_thousands_of_charts_shows_a_bounded_number(self):
        def letters(n):
            text = ""
            while n:
                n, r = divmod(n - 1, 26)
                text = chr(65 + r) + text
            return text

        self.driver.get("about:blank")
        self.driver.get(self.sheet.url + "#charts=" + ",".join(letters(n) for n in range(1, 3001)))
        # The page gets ready and answers (it froze for over a minute), with 24 charts at most.
        wait_for(lambda: self.js("return document.body.dataset.ready === '1'"), what="page ready")
        self.assertEqual(self.js("return document.querySelectorAll('.chart').length"), 24)
        self.assertFalse(self.js("return document.getElementById('chart-note').hidden"))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--orinsheet", required=True)
    parser.add_argument("--send-values")
    parser.add_argument("--plot-sine")
    parser.add_argument("--out", default=".")
    parser.add_argument("--build-dir")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
