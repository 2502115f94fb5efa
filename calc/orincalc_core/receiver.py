"""The socket's own reader: a thread that moves every datagram into memory the moment it arrives,
so that the kernel's queue never overflows while Calc is busy."""
import collections
import socket
import threading
from typing import Deque, List, Optional, Tuple

Address = Tuple[str, int]
Received = Tuple[bytes, Address]

# A UDP payload over IPv4 holds at most this many bytes.
MAX_PAYLOAD = 65507
# Datagrams kept in memory while Calc is busy, at most (and their bytes).
MAX_WAITING = 1000000
MAX_WAITING_BYTES = 256 << 20


class Receiver(threading.Thread):
    """Reads the socket on its own thread into a list in memory, nothing else.

    The list is bounded: an office that stops taking values (a dialog open in a visible office
    blocks every call) must not let a flood take all memory. Beyond the bound datagrams are
    counted as dropped, and the main thread reports the count."""

    def __init__(self, sock: socket.socket, max_waiting: int,
                 max_waiting_bytes: int = MAX_WAITING_BYTES) -> None:
        super().__init__(name="orincalc-receiver", daemon=True)
        self._sock = sock
        self._max_waiting = max_waiting
        self._max_bytes = max_waiting_bytes
        self.queue: Deque[Received] = collections.deque()
        self.arrived = threading.Event()
        self.failed: Optional[str] = None
        # Each counter is written by one thread only.
        self.bytes_in = 0
        self.bytes_out = 0
        self.dropped = 0

    def run(self) -> None:
        buffer = bytearray(MAX_PAYLOAD + 1)
        view = memoryview(buffer)
        receive = self._sock.recvfrom_into
        append = self.queue.append
        arrived = self.arrived
        while True:
            try:
                n, sender = receive(buffer)
            except InterruptedError:
                continue
            except OSError as e:
                if self._sock.fileno() < 0:
                    return
                self.failed = "cannot receive: %s" % e.strerror
                arrived.set()
                return
            if (len(self.queue) >= self._max_waiting
                    or self.bytes_in - self.bytes_out >= self._max_bytes):
                self.dropped += 1
                continue
            self.bytes_in += n
            append((bytes(view[:n]), sender))
            if not arrived.is_set():
                arrived.set()

    def take(self, limit: int) -> List[Received]:
        batch: List[Received] = []
        popleft = self.queue.popleft
        try:
            while len(batch) < limit:
                batch.append(popleft())
        except IndexError:
            pass
        self.bytes_out += sum(len(payload) for payload, _ in batch)
        return batch
