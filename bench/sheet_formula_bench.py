#!/usr/bin/python3
"""orinsheet's formulas: the ingest rate of a book whose columns carry 1,000 formulas against the
same ingest without them, in the same run, also with the page open (which has the formulas
computed as the values come); the time to answer a formula after one change in a book of 1M
cells; the time from a precedent's datagram to the formula's new value on the page's event
stream. Uses port 0 (any free port) and a free TCP port for the page. Prints a Markdown section
for bench/results.md on standard output; progress goes to standard error.

usage: sheet_formula_bench.py --orinsheet ORINSHEET [--flood N] [--repetitions N]
"""
import argparse
import http.client
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# The tests' helpers for orinsheet, as bench/sheet_page_bench.py uses them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from sheet_page import free_port  # noqa: E402

FORMULAS = 1000
COLUMNS = 4  # the flood fills columns A to D round robin
IN_FLIGHT = 2000  # datagrams sent but not yet stored, at most: the socket's queue holds them


class Sheet:
    """orinsheet serve --port 0 in a fresh folder, with the page on `http_port` or none; its
    "stored N" lines are summed."""

    def __init__(self, program, folder, http_port=0):
        self.http_port = http_port
        self.process = subprocess.Popen([program, "serve", "--port", "0", "--http",
                                         str(http_port)],
                                        cwd=folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.stored = 0
        self.port = None
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.page_ready = threading.Event()
        if not self.ready.wait(30) or (http_port and not self.page_ready.wait(30)):
            raise SystemExit("sheet_formula_bench: orinsheet did not start")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind(("127.0.0.1", 0))

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
            if m:
                self.port = int(m.group(1))
                self.ready.set()
            if ": page on http" in line:
                self.page_ready.set()
            m = re.search(r": stored (\d+)$", line)
            if m:
                self.stored += int(m.group(1))

    def send(self, payload):
        self.sock.sendto(payload, ("127.0.0.1", self.port))

    def ask(self, cell, seconds=600):
        self.sock.settimeout(seconds)
        self.send(b"r@" + cell)
        return self.sock.recv(70000)

    def wait_stored(self, count, seconds=10):
        """False when nothing more is stored for `seconds`."""
        last, since = self.stored, time.monotonic()
        while self.stored < count and time.monotonic() - since < seconds:
            time.sleep(0.001)
            if self.stored != last:
                last, since = self.stored, time.monotonic()
        return self.stored >= count

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


def formulas():
    """1,000 formulas in columns F to ...: sums, averages and extremes of the flooded columns
    (whole columns and ranges), and cell by cell arithmetic over their first rows."""
    out = []
    for i in range(FORMULAS):
        col = "ABCD"[i % COLUMNS]
        kind = i % 4
        if kind == 0:
            text = "=SUM(%s:%s)" % (col, col)
        elif kind == 1:
            text = "=AVERAGE(%s1:%s1000)" % (col, col)
        elif kind == 2:
            text = "=SUM(%s1:%s100000)/2" % (col, col)
        else:
            text = "=%s%d*2+1" % (col, i + 1)
        out.append(b"i@F%d@%s" % (i + 1, text.encode()))
    return out


class EventStream:
    """The page's event stream, read on a thread: the newest text of each cell, and when it came."""

    def __init__(self, port):
        self.cells = {}
        self.lock = threading.Lock()
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        self.conn.request("GET", "/api/events")
        self.response = self.conn.getresponse()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        text = b""
        while True:
            chunk = self.response.read1(65536)
            if not chunk:
                return
            text += chunk
            *blocks, text = text.split(b"\n\n")
            for block in blocks:
                if b"event: cells" not in block:
                    continue
                now = time.perf_counter()
                with self.lock:
                    for row, column, value, *_ in json.loads(block.split(b"data: ", 1)[1])["cells"]:
                        self.cells[(row, column)] = (value, now)

    def wait(self, cell, value, seconds=30):
        """When the cell first showed `value`, or None."""
        deadline = time.perf_counter() + seconds
        while time.perf_counter() < deadline:
            with self.lock:
                got = self.cells.get(cell)
            if got and got[0] == value:
                return got[1]
            time.sleep(0.0002)
        return None


def ingest(program, flood, with_formulas, page=False):
    """Datagrams stored per second for `flood` s@N@V over columns A to D."""
    with tempfile.TemporaryDirectory() as folder:
        sheet = Sheet(program, folder, free_port() if page else 0)
        stream = EventStream(sheet.http_port) if page else None
        try:
            setup = formulas() if with_formulas else []
            for d in setup:
                sheet.send(d)
            sheet.wait_stored(len(setup))
            if with_formulas:
                sheet.ask(b"F1")  # every formula computed once before the flood
            base = sheet.stored
            payloads = [b"s@%d@%d" % (i % COLUMNS + 1, i) for i in range(flood)]
            start = time.perf_counter()
            for i, p in enumerate(payloads):
                sheet.send(p)
                if i % 500 == 499:
                    # Paced in bursts, so that the socket's queue never overflows.
                    while sheet.stored - base < i - IN_FLIGHT:
                        time.sleep(0.0002)
            if not sheet.wait_stored(base + flood):
                raise SystemExit("sheet_formula_bench: not everything was stored")
            seconds = time.perf_counter() - start
            answer_start = time.perf_counter()
            answer = sheet.ask(b"F1") if with_formulas else b""
            answer_ms = (time.perf_counter() - answer_start) * 1000
            return flood / seconds, answer_ms, answer
        finally:
            sheet.stop()


def page_latency(program, formulas_count=1000):
    """Milliseconds from a precedent's datagram to its formula's new value on the event stream,
    with `formulas_count` formulas over column A; the median of 20 changes."""
    with tempfile.TemporaryDirectory() as folder:
        sheet = Sheet(program, folder, free_port())
        try:
            stream = EventStream(sheet.http_port)
            setup = [b"s@1@%d" % i for i in range(1000)]
            setup += [b"i@B%d@=SUM(A1:A1000)+%d" % (i + 1, i) for i in range(formulas_count)]
            for d in setup:
                sheet.send(d)
            sheet.wait_stored(len(setup))
            if stream.wait((1, 2), str(sum(range(1000)))) is None:
                raise SystemExit("sheet_formula_bench: the page did not show B1")
            times = []
            total = sum(range(1000))
            for k in range(20):
                total += 1
                start = time.perf_counter()
                sheet.send(b"i@A1@%d" % (k + 1))
                shown = stream.wait((1, 2), str(total))
                if shown is None:
                    raise SystemExit("sheet_formula_bench: the page did not follow A1")
                times.append((shown - start) * 1000)
                time.sleep(0.15)  # changes one at a time, not coalesced
            return statistics.median(times)
        finally:
            sheet.stop()


def one_change(program, rows):
    """A book of `rows` x 10 cells and =SUM over all of it; r@ of the sum after one change."""
    with tempfile.TemporaryDirectory() as folder:
        sheet = Sheet(program, folder)
        try:
            sent = 0
            for r in range(rows):
                for c in range(10):
                    sheet.send(b"s@%d@%d" % (c + 1, r))
                    sent += 1
                if r % 50 == 49:
                    while sheet.stored < sent - IN_FLIGHT:
                        time.sleep(0.0002)
            sheet.send(b"i@L1@=SUM(A:J)")
            sheet.wait_stored(sent + 1)
            first = time.perf_counter()
            sheet.ask(b"L1")
            first_ms = (time.perf_counter() - first) * 1000
            times = []
            for i in range(20):
                sheet.send(b"i@A1@%d" % i)
                start = time.perf_counter()
                sheet.ask(b"L1")
                times.append((time.perf_counter() - start) * 1000)
            return first_ms, statistics.median(times)
        finally:
            sheet.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orinsheet", required=True)
    parser.add_argument("--flood", type=int, default=200000)
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    plain, with_f, page_plain, with_page = [], [], [], []
    for rep in range(args.repetitions):
        print("sheet_formula_bench: ingest, repetition %d" % (rep + 1), file=sys.stderr)
        plain.append(ingest(args.orinsheet, args.flood, False)[0])
        rate, answer_ms, answer = ingest(args.orinsheet, args.flood, True)
        with_f.append(rate)
        page_plain.append(ingest(args.orinsheet, args.flood, False, page=True)[0])
        with_page.append(ingest(args.orinsheet, args.flood, True, page=True)[0])
    print("sheet_formula_bench: commit to page", file=sys.stderr)
    page_ms = page_latency(args.orinsheet)
    print("sheet_formula_bench: a book of %d cells" % (args.rows * 10), file=sys.stderr)
    first_ms, change_ms = one_change(args.orinsheet, args.rows)
    p, f = statistics.median(plain), statistics.median(with_f)
    print("## orinsheet's formulas\n")
    print("| step | result |")
    print("|---|---|")
    print("| ingest, %d s@ over 4 columns, no formulas | %.0f stored/s |" % (args.flood, p))
    print("| the same with %d formulas over those columns | %.0f stored/s (%.2fx) |"
          % (FORMULAS, f, f / p))
    pp, w = statistics.median(page_plain), statistics.median(with_page)
    print("| ingest with the page open and an event stream read, no formulas | %.0f stored/s |"
          % pp)
    print("| the same with %d formulas, computed for the page as the values come | %.0f "
          "stored/s (%.2fx) |" % (FORMULAS, w, w / pp))
    print("| r@ of a formula after that ingest (all %d computed) | %.1f ms |"
          % (FORMULAS, answer_ms))
    print("| =SUM(A:J) over %d cells, first r@ | %.1f ms |" % (args.rows * 10, first_ms))
    print("| the same after one change, r@ (median of 20) | %.1f ms |" % change_ms)
    print("| a precedent's datagram to its formula's value on the page, 1,000 formulas "
          "(median of 20) | %.1f ms |" % page_ms)
    print("\nMedians of %d runs each; the ingest is paced only so far that the socket's queue "
          "never overflows." % args.repetitions)


if __name__ == "__main__":
    main()
