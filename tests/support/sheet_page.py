"""Helpers for the tests and the benchmark of orinsheet's page: a running orinsheet, a free port,
and headless Chromium driven through chromedriver."""

import os
import signal
import socket
import subprocess
import tempfile
import threading
import time


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Orinsheet:
    """orinsheet serve in a directory of its own, its output lines collected as they come."""

    def __init__(self, program, directory, udp_port=0, http_port=None, book="book.db", extra=(),
                 env=None):
        self.directory = directory
        self.book = os.path.join(directory, book)
        self.http_port = free_port() if http_port is None else http_port
        args = [program, "serve", "--book", self.book, "--port", str(udp_port),
                "--http", str(self.http_port), *extra]
        self.process = subprocess.Popen(args, cwd=directory, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.out, self.err = [], []
        self._lock = threading.Lock()
        self._readers = [threading.Thread(target=self._read, args=(s, l), daemon=True)
                         for s, l in ((self.process.stdout, self.out),
                                      (self.process.stderr, self.err))]
        for r in self._readers:
            r.start()
        line = self.wait_line(self.out, "listening on 127.0.0.1:")
        self.udp_port = int(line.split("127.0.0.1:")[1].split(",")[0])
        self.url = "http://127.0.0.1:%d/" % self.http_port

    def _read(self, stream, lines):
        for raw in stream:
            with self._lock:
                lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def wait_line(self, lines, part, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                for line in lines:
                    if part in line:
                        return line
            if self.process.poll() is not None:
                time.sleep(0.2)  # let the readers take the last lines
                with self._lock:
                    for line in lines:
                        if part in line:
                            return line
                break
            time.sleep(0.02)
        raise AssertionError("no line with %r; out %r err %r" % (part, self.out, self.err))

    def wait_stored(self, count, timeout=15):
        """Waits until `count` more cells than at the last call are reported stored (a burst may
        be stored in several batches)."""
        def total():
            with self._lock:
                return sum(int(l.rsplit(" ", 1)[1]) for l in self.out
                           if l.startswith("orinsheet: stored "))
        want = getattr(self, "_stored", 0) + count
        deadline = time.monotonic() + timeout
        while total() < want:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("stored %d of %d; out %r err %r"
                                     % (total(), want, self.out, self.err))
            time.sleep(0.02)
        self._stored = want

    def send(self, *datagrams):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            for d in datagrams:
                s.sendto(d if isinstance(d, bytes) else d.encode(), ("127.0.0.1", self.udp_port))

    def stop(self):
        """SIGTERM, and the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        for r in self._readers:
            r.join(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()
        return status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage", "--hide-scrollbars",
]


def chromium(width=1400, height=900):
    """Headless Chromium with a fresh profile, driven by chromedriver. The profile folder goes
    with the driver: call close_chromium(driver)."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = tempfile.mkdtemp(prefix="orinsheet-chromium-")
    options = webdriver.ChromeOptions()
    for binary in ("/usr/bin/chromium", "/usr/bin/chromium-browser"):
        if os.path.exists(binary):
            options.binary_location = binary
            break
    for flag in CHROMIUM_FLAGS:
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + profile)
    options.add_argument("--window-size=%d,%d" % (width, height))
    driver_path = "/usr/bin/chromedriver"
    service = Service(driver_path) if os.path.exists(driver_path) else Service()
    driver = webdriver.Chrome(service=service, options=options)
    # The page gets exactly this size, whatever the window around it takes.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1,
                            "mobile": False})
    driver.orinsheet_profile = profile
    return driver


def close_chromium(driver):
    import shutil

    try:
        driver.quit()
    finally:
        shutil.rmtree(driver.orinsheet_profile, ignore_errors=True)


def wait_for(condition, timeout=15, interval=0.02, what="condition"):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = condition()
        if last:
            return last
        time.sleep(interval)
    raise AssertionError("timed out waiting for %s (last %r)" % (what, last))
