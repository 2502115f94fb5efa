"""orinsheet's page under a book of a million cells, in headless Chromium: how long the page
takes to load and to jump far down, and how long a datagram takes to reach the page, each
against a peer measured in the same run. Prints a Markdown section for bench/results.md.

    sheet_page_bench.py --orinsheet PATH [--rows 50000 --columns 20] [--samples 60]
"""

import argparse
import json
import os
import socket
import sqlite3
import statistics
import sys
import tempfile
import time
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "support"))
from sheet_page import Orinsheet, chromium, close_chromium, wait_for  # noqa: E402


def make_book(program, directory, name, rows, columns):
    """A book that orinsheet made (so the layout is its own), filled directly: rows x columns
    numbers."""
    sheet = Orinsheet(program, directory, http_port=0, book=name)
    sheet.stop()
    if rows == 0:
        return sheet.book
    db = sqlite3.connect(sheet.book)
    with db:
        db.executemany(
            "INSERT INTO cells(row, col, text, is_number) VALUES(?, ?, ?, 1)",
            ((r, c, ("%.2f" % (r * 0.01 + c)).encode()) for r in range(1, rows + 1)
             for c in range(1, columns + 1)))
        db.executemany("INSERT INTO columns(col, last_row) VALUES(?, ?)",
                       ((c, rows) for c in range(1, columns + 1)))
    db.close()
    return sheet.book


def page_loads(driver, url, times):
    """Milliseconds from navigation to the first grid drawn with its cells, per load."""
    result = []
    for _ in range(times):
        driver.get("about:blank")
        driver.get(url)
        wait_for(lambda: driver.execute_script("return document.body.dataset.ready === '1'"),
                 timeout=60, what="page ready")
        result.append(float(driver.execute_script("return document.body.dataset.loadMs")))
    return result


def jump(driver, cell, text):
    """Milliseconds from Go to until the cell far down shows its text."""
    started = driver.execute_script("""
        const box = document.getElementById('goto-cell');
        box.value = arguments[0];
        const t = performance.now();
        document.getElementById('goto').requestSubmit();
        return t;""", cell)
    wait_for(lambda: driver.execute_script(
        "const td = document.querySelector('td[data-cell=\"' + arguments[0] + '\"]');"
        "return td && td.textContent === arguments[1];", cell, text), timeout=30, what=cell)
    return driver.execute_script("return performance.now()") - started


def latencies(driver, sheet, samples):
    """Per datagram: send to the reply of a request right behind it (the value is committed and
    readable over UDP), send to the cell in the page, and commit to the cell in the page."""
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    udp.settimeout(5)
    reply, page = [], []
    driver.execute_script("window.orinsheet.latencies.length = 0")
    for i in range(samples):
        cell = "B%d" % (2 + i % 8)
        value = "v%d" % i
        driver.execute_script("""
            const td = document.querySelector('td[data-cell="' + arguments[0] + '"]');
            window.benchSeen = 0;
            const seen = new MutationObserver(() => {
              if (td.textContent === arguments[1]) { window.benchSeen = Date.now(); seen.disconnect(); }
            });
            seen.observe(td, {childList: true, characterData: true, subtree: true});""",
                              cell, value)
        t0 = time.time() * 1000
        udp.sendto(("i@%s@%s" % (cell, value)).encode(), ("127.0.0.1", sheet.udp_port))
        udp.sendto(("r@%s" % cell).encode(), ("127.0.0.1", sheet.udp_port))
        udp.recvfrom(65536)
        reply.append(time.time() * 1000 - t0)
        seen = wait_for(lambda: driver.execute_script("return window.benchSeen"), timeout=10,
                        interval=0.001, what="cell in the page")
        page.append(seen - t0)
        time.sleep(0.03)
    commit = driver.execute_script("return window.orinsheet.latencies.slice()")
    udp.close()
    return reply, page, commit


def timed_get(url, times=21):
    result = []
    for _ in range(times):
        t = time.perf_counter()
        with urllib.request.urlopen(url, timeout=60) as r:
            r.read()
        result.append((time.perf_counter() - t) * 1000)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orinsheet", required=True)
    parser.add_argument("--rows", type=int, default=50000)
    parser.add_argument("--columns", type=int, default=20)
    parser.add_argument("--samples", type=int, default=60)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--json", help="also write the raw figures here")
    args = parser.parse_args()
    cells = args.rows * args.columns
    median = statistics.median
    load_average = os.getloadavg()

    with tempfile.TemporaryDirectory(prefix="orinsheet-page-bench-") as work:
        t = time.perf_counter()
        big = make_book(args.orinsheet, work, "big.db", args.rows, args.columns)
        made = time.perf_counter() - t
        make_book(args.orinsheet, work, "empty.db", 0, 0)
        figures = {"cells": cells, "book_seconds": made}
        driver = chromium(1400, 900)
        try:
            for name in ("empty", "big"):
                with Orinsheet(args.orinsheet, work, book=name + ".db") as sheet:
                    sheet.wait_line(sheet.out, "page on")
                    figures[name + "_load_ms"] = page_loads(driver, sheet.url, args.loads)
                    figures[name + "_window_ms"] = timed_get(
                        sheet.url + "api/cells?range=A1:U80")
                    figures[name + "_stats_ms"] = timed_get(sheet.url + "api/stats")
                    if name == "big":
                        far = args.rows // 2
                        expect = "%.2f" % (far * 0.01 + 1)
                        figures["jump_ms"] = [jump(driver, "A%d" % far, expect)]
                        expect = "%.2f" % ((far + 7) * 0.01 + 1)
                        figures["jump_ms"].append(jump(driver, "A%d" % (far + 7), expect))
                        figures["near_jump_ms"] = [jump(driver, "A1", "1.01")]
                        figures["reply_ms"], figures["page_ms"], figures["commit_page_ms"] = \
                            latencies(driver, sheet, args.samples)
        finally:
            close_chromium(driver)

    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)

    def p95(values):
        return sorted(values)[max(0, int(round(0.95 * len(values))) - 1)]

    load_big, load_empty = median(figures["big_load_ms"]), median(figures["empty_load_ms"])
    reply, page = median(figures["reply_ms"]), median(figures["page_ms"])
    commit = figures["commit_page_ms"]
    print("## orinsheet's page")
    print()
    print("`bench/sheet_page_bench.py`: orinsheet serving its page to headless Chromium "
          "(1400x900). The big book holds %s cells (%d rows x %d columns of numbers); the "
          "empty book is the peer for the page's figures, and a request over UDP (`r@`, "
          "answered after the commit) the peer for a datagram's way into the page. Medians of "
          "%d loads, 21 requests and %d datagrams; load average at the start %.2f, %.2f, %.2f."
          % (format(cells, ","), args.rows, args.columns, args.loads, len(figures["page_ms"]),
             *load_average))
    print()
    print("| what | figure | against | ratio |")
    print("|---|---|---|---|")
    print("| page load until the grid shows its cells, %s cells | %.0f ms | empty book: %.0f ms "
          "| %.2f |" % (format(cells, ","), load_big, load_empty, load_big / load_empty))
    print("| `/api/cells` for a screen (A1:U80), %s cells | %.1f ms | empty book: %.1f ms | "
          "%.2f |" % (format(cells, ","), median(figures["big_window_ms"]),
                      median(figures["empty_window_ms"]),
                      median(figures["big_window_ms"]) / median(figures["empty_window_ms"])))
    print("| *Go to* row %s and the cells drawn | %.0f ms | *Go to* A1: %.0f ms | %.2f |"
          % (format(args.rows // 2, ","), median(figures["jump_ms"]),
             median(figures["near_jump_ms"]),
             median(figures["jump_ms"]) / median(figures["near_jump_ms"])))
    print("| datagram sent until its cell changes in the page | %.1f ms (p95 %.1f) | sent until "
          "the reply to `r@` behind it: %.1f ms | %.2f |"
          % (page, p95(figures["page_ms"]), reply, page / reply))
    print("| commit until the cell changes in the page | %.1f ms (p95 %.1f, max %.1f) | the "
          "wanted bound: 100 ms | %.2f |"
          % (median(commit), p95(commit), max(commit), median(commit) / 100))
    print()


if __name__ == "__main__":
    main()
