"""Says in the log when one call of the office takes long."""
import threading
import time
from typing import Optional, TextIO

from .log_line import log_line


class Watch(threading.Thread):
    """Says in the log when one call of the office takes long: a formula that computes for
    minutes (MUNIT(20000) takes about 20 s), a dialog in a visible office. No call can be cut
    short, but the datagrams keep arriving into memory meanwhile, and the log tells why no
    answer comes."""

    def __init__(self, err: TextIO, seconds: float) -> None:
        super().__init__(name="orincalc-watch", daemon=True)
        self._err = err
        self._seconds = seconds
        self._lock = threading.Lock()
        self._since: Optional[float] = None  # when the call in progress began
        self._what = ""
        self._told = False

    def begin(self, what: str) -> None:
        with self._lock:
            self._since, self._what, self._told = time.monotonic(), what, False

    def end(self) -> None:
        with self._lock:
            since, told, self._since = self._since, self._told, None
        if told and since is not None:
            log_line(self._err, "the office answered again after %.1f s"
                     % (time.monotonic() - since))

    def run(self) -> None:
        what = ""
        while True:
            time.sleep(min(1.0, self._seconds / 4))
            with self._lock:
                late = (self._since is not None and not self._told
                        and time.monotonic() - self._since >= self._seconds)
                if late:
                    self._told = True
                    what = self._what
            if late:
                log_line(self._err, "the office has not answered for %g s (%s); datagrams "
                         "wait in memory" % (self._seconds, what))
