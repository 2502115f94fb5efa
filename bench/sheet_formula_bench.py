#!/usr/bin/python3
"""orinsheet's formulas: the ingest rate of a book whose columns carry 1,000 formulas against the
same ingest without them, in the same run; the time to answer a formula after one change in a
book of 1M cells. Uses port 0 (any free port). Prints a Markdown section for bench/results.md on
standard output; progress goes to standard error.

usage: sheet_formula_bench.py --orinsheet ORINSHEET [--flood N] [--repetitions N]
"""
import argparse
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FORMULAS = 1000
COLUMNS = 4  # the flood fills columns A to D round robin
IN_FLIGHT = 2000  # datagrams sent but not yet stored, at most: the socket's queue holds them


class Sheet:
    """orinsheet serve --port 0 --http 0 in a fresh folder; its "stored N" lines are summed."""

    def __init__(self, program, folder):
        self.process = subprocess.Popen([program, "serve", "--port", "0", "--http", "0"],
                                        cwd=folder, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.stored = 0
        self.port = None
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(30):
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


def ingest(program, flood, with_formulas):
    """Datagrams stored per second for `flood` s@N@V over columns A to D."""
    with tempfile.TemporaryDirectory() as folder:
        sheet = Sheet(program, folder)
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
    plain, with_f = [], []
    for rep in range(args.repetitions):
        print("sheet_formula_bench: ingest, repetition %d" % (rep + 1), file=sys.stderr)
        plain.append(ingest(args.orinsheet, args.flood, False)[0])
        rate, answer_ms, answer = ingest(args.orinsheet, args.flood, True)
        with_f.append(rate)
    print("sheet_formula_bench: a book of %d cells" % (args.rows * 10), file=sys.stderr)
    first_ms, change_ms = one_change(args.orinsheet, args.rows)
    p, f = statistics.median(plain), statistics.median(with_f)
    print("## orinsheet's formulas\n")
    print("| step | result |")
    print("|---|---|")
    print("| ingest, %d s@ over 4 columns, no formulas | %.0f stored/s |" % (args.flood, p))
    print("| the same with %d formulas over those columns | %.0f stored/s (%.2fx) |"
          % (FORMULAS, f, f / p))
    print("| r@ of a formula after that ingest (all %d computed) | %.1f ms |"
          % (FORMULAS, answer_ms))
    print("| =SUM(A:J) over %d cells, first r@ | %.1f ms |" % (args.rows * 10, first_ms))
    print("| the same after one change, r@ (median of 20) | %.1f ms |" % change_ms)
    print("\nMedians of %d runs each; the ingest is paced only so far that the socket's queue "
          "never overflows." % args.repetitions)


if __name__ == "__main__":
    main()
