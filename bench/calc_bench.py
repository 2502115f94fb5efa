#!/usr/bin/python3
"""orincalc (LibreOffice Calc over UNO) against orinsheet (SQLite), both serving 127.0.0.1:5000
in turn: the request round trip and the ingest rate. Prints a Markdown section for
bench/results.md on standard output; progress goes to standard error.

usage: calc_bench.py --sheet ORINSHEET --calc ORINCALC [--repetitions N]
"""
import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PORT = 5000
ROUND_TRIPS = 2000
FLOOD = 20000


class Peer:
    """A peer program on port 5000; its "stored N" log lines are summed as they come."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.stored = 0
        self.last_store = 0.0
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace")
            self.lines.append(line)
            m = re.search(r": stored (\d+)$", line.rstrip("\n"))
            if m:
                self.stored += int(m.group(1))
                self.last_store = time.perf_counter()

    def wait_answering(self, client, seconds=120):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise SystemExit("calc_bench: %s ended: %s" % (self.process.args[0],
                                                                "".join(self.lines)))
            if client.ask(b"A1", 0.2) is not None:
                return
        raise SystemExit("calc_bench: %s does not answer" % self.process.args[0])

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


class Client:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind(("127.0.0.1", 0))
        self.peer = ("127.0.0.1", PORT)

    def ask(self, name, seconds):
        self.sock.sendto(b"r@" + name, self.peer)
        self.sock.settimeout(seconds)
        try:
            return self.sock.recv(70000)
        except socket.timeout:
            return None


def round_trip_us(client):
    """Median microseconds of r@A1 and its answer, over ROUND_TRIPS requests."""
    times = []
    for _ in range(ROUND_TRIPS):
        start = time.perf_counter()
        if client.ask(b"A1", 5) is None:
            raise SystemExit("calc_bench: a request got no answer")
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1e6


def ingest(peer, client, payloads):
    """Sends the payloads as fast as a socket goes; gives (stored per second, stored)."""
    before = peer.stored
    start = time.perf_counter()
    for p in payloads:
        client.sock.sendto(p, client.peer)
    last, changed = -1, time.monotonic()
    while peer.stored - before < len(payloads) and time.monotonic() - changed < 5:
        if peer.stored != last:
            last, changed = peer.stored, time.monotonic()
        time.sleep(0.005)
    stored = peer.stored - before
    return stored / max(peer.last_store - start, 1e-9), stored


def measure(name, command, repetitions):
    print("calc_bench: %s" % name, file=sys.stderr)
    peer = Peer(command)
    client = Client()
    try:
        peer.wait_answering(client)
        result = {"round_trip": statistics.median(round_trip_us(client)
                                                  for _ in range(repetitions))}
        for kind in ("send", "input"):
            rates, stored = [], []
            for rep in range(repetitions):
                if kind == "send":  # s@N@i into a fresh column per repetition
                    payloads = [b"s@%d@%d" % (10 + rep, i) for i in range(FLOOD)]
                else:  # i@ over a block of 4 columns, row by row
                    base = 20 + 4 * rep
                    payloads = [b"i@%s%d@%d" % (column_name(base + c), r, r)
                                for r in range(1, FLOOD // 4 + 1) for c in range(4)]
                rate, n = ingest(peer, client, payloads)
                rates.append(rate)
                stored.append(n)
            result[kind] = (statistics.median(rates), min(stored))
        return result
    finally:
        peer.stop()


def column_name(number):
    letters = ""
    while number > 0:
        number, digit = divmod(number - 1, 26)
        letters = chr(65 + digit) + letters
    return letters.encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sheet", required=True)
    parser.add_argument("--calc", required=True)
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    load = os.getloadavg()
    with tempfile.TemporaryDirectory(prefix="calc-bench-") as work:
        sheet = measure("orinsheet", [args.sheet, "serve", "--port", str(PORT), "--book",
                                      work + "/book.db"], args.repetitions)
    calc = measure("orincalc", [args.calc, "serve", "--port", str(PORT)], args.repetitions)

    w = print
    w("")
    w("## orincalc (LibreOffice Calc) against orinsheet")
    w("")
    w("Both serve 127.0.0.1:5000 in turn, orincalc with a headless office of its own. Medians "
      "of %d repetitions; load average at the start %s." % (
          args.repetitions, ", ".join("%.2f" % x for x in load)))
    w("")
    w("| what | orincalc | orinsheet | orincalc / orinsheet |")
    w("|---|---|---|---|")
    w("| request round trip (r@A1 and its answer) | %.0f µs | %.0f µs | %.1f |"
      % (calc["round_trip"], sheet["round_trip"], calc["round_trip"] / sheet["round_trip"]))
    for kind, words in (("send", "ingest, %d s@ into one column" % FLOOD),
                        ("input", "ingest, %d i@ over 4 columns, row by row" % FLOOD)):
        c, s = calc[kind], sheet[kind]
        w("| %s | %.0f stored/s, %d of %d stored | %.0f stored/s, %d of %d stored | %.2f |"
          % (words, c[0], c[1], FLOOD, s[0], s[1], FLOOD, c[0] / s[0]))
    w("")
    w("- **Round trip**: a client socket's `sendto` of r@A1, then `recv` of the answer, %d "
      "times; orincalc reads the cell through UNO (`getString`) for every request." % ROUND_TRIPS)
    w("- **Ingest**: the datagrams sent as fast as one socket sends them; what each peer stored "
      "is summed from its `stored N` log lines; the rate is that count over the time from the "
      "first send to the last store. orincalc writes neighbouring cells with one "
      "`setDataArray` call per range; one UNO call per cell manages about 500 cells a second.")


if __name__ == "__main__":
    main()
