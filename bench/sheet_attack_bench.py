"""orinsheet with its page under load: datagrams at a steady rate while many clients read large
ranges and export the whole book, and the peak memory of many exports at once. Prints a
Markdown section for bench/results.md.

    sheet_attack_bench.py --orinsheet PATH [--rows 50000 --columns 20] [--rate 10000]
        [--seconds 10] [--readers 24] [--exporters 8] [--concurrent-exports 24]
"""

import argparse
import os
import socket
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "tests", "support"))
from sheet_page import Orinsheet  # noqa: E402
from sheet_page_bench import make_book  # noqa: E402


def fetch(url, timeout=120):
    """The body's length and the status; a refusal (503) counts as an answer too."""
    try:
        with urllib.request.urlopen(urllib.request.Request(url), timeout=timeout) as r:
            return r.status, len(r.read())
    except urllib.error.HTTPError as e:
        return e.code, 0
    except OSError:
        return 0, 0


class Clients:
    """Threads that each fetch their URL again and again until stopped; counts the answers."""

    def __init__(self, urls):
        self.stopping = threading.Event()
        self.answers = {}
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.run, args=(u,), daemon=True) for u in urls]
        for t in self.threads:
            t.start()

    def run(self, url):
        while not self.stopping.is_set():
            status, _ = fetch(url)
            with self.lock:
                self.answers[status] = self.answers.get(status, 0) + 1

    def stop(self):
        self.stopping.set()
        for t in self.threads:
            t.join(timeout=180)


def send_paced(port, count, rate):
    """count datagrams s@21@i (a column of their own) at `rate` per second."""
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    started = time.monotonic()
    for i in range(count):
        due = started + i / rate
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        udp.sendto(b"s@21@%d" % i, ("127.0.0.1", port))
    udp.close()


def stored_in(sheet, rows_before):
    """How many of the paced datagrams the book holds: column U's last row less the rows it
    had."""
    import sqlite3
    db = sqlite3.connect("file:%s?mode=ro" % sheet.book, uri=True)
    row = db.execute("SELECT last_row FROM columns WHERE col = 21").fetchone()
    db.close()
    return (row[0] if row else 0) - rows_before


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def datagrams_under_load(args, directory):
    book = make_book(args.orinsheet, directory, "load.db", args.rows, args.columns)
    sheet = Orinsheet(args.orinsheet, directory, book=os.path.basename(book))
    ranges = ["A%d:T%d" % (1 + 5000 * k, 5000 * (k + 1)) for k in range(args.readers)]
    readers = Clients([sheet.url + "api/cells?range=" + r for r in ranges])
    exporters = Clients([sheet.url + "export.xlsx"] * args.exporters)
    count = args.rate * args.seconds
    started = time.monotonic()
    send_paced(sheet.udp_port, count, args.rate)
    sent_seconds = time.monotonic() - started
    time.sleep(2)  # the last commits
    readers.stop()
    exporters.stop()
    deadline = time.monotonic() + 60
    stored = stored_in(sheet, 0)
    while stored < count and time.monotonic() < deadline:
        time.sleep(0.5)
        stored = stored_in(sheet, 0)
    sheet.stop()
    return count, stored, sent_seconds, readers.answers, exporters.answers


def concurrent_exports(args, directory):
    book = make_book(args.orinsheet, directory, "exports.db", args.rows, args.columns)
    sheet = Orinsheet(args.orinsheet, directory, book=os.path.basename(book))
    before = peak_kb(sheet.process.pid)
    results = []
    threads = [threading.Thread(target=lambda: results.append(fetch(sheet.url + "export.xlsx")))
               for _ in range(args.concurrent_exports)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    peak = peak_kb(sheet.process.pid)
    sheet.stop()
    statuses = {}
    for status, _ in results:
        statuses[status] = statuses.get(status, 0) + 1
    return before, peak, statuses


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orinsheet", required=True)
    parser.add_argument("--rows", type=int, default=50000)
    parser.add_argument("--columns", type=int, default=20)
    parser.add_argument("--rate", type=int, default=10000)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--readers", type=int, default=24)
    parser.add_argument("--exporters", type=int, default=8)
    parser.add_argument("--concurrent-exports", type=int, default=24)
    args = parser.parse_args()
    cells = args.rows * args.columns
    with tempfile.TemporaryDirectory(prefix="orinsheet-attack-") as directory:
        count, stored, seconds, reads, exports = datagrams_under_load(args, directory)
        before, peak, statuses = concurrent_exports(args, directory)

    def answers(counts):
        return ", ".join("%d: %d" % (k, v) for k, v in sorted(counts.items())) or "none"

    print("## orinsheet's page under load")
    print()
    print("A book of %s cells; %d clients read ranges of %s cells and %d export the whole book "
          "as .xlsx, again and again, while a program sends %s datagrams at %s per second; "
          "then %d exports at once." % (
              "{:,}".format(cells), args.readers, "{:,}".format(5000 * args.columns),
              args.exporters, "{:,}".format(count), "{:,}".format(args.rate),
              args.concurrent_exports))
    print()
    print("| what | figure |")
    print("|---|---|")
    print("| datagrams sent / stored / lost | %d / %d / %d (sent in %.1f s) |"
          % (count, stored, count - stored, seconds))
    print("| range reads answered, by status | %s |" % answers(reads))
    print("| exports answered, by status | %s |" % answers(exports))
    print("| %d exports at once: answers by status | %s |" % (args.concurrent_exports,
                                                             answers(statuses)))
    print("| peak resident size before / during them | %.0f MB / %.0f MB |"
          % (before / 1024, peak / 1024))


if __name__ == "__main__":
    main()
