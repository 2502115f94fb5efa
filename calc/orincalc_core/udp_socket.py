"""orincalc's UDP socket: bound to 127.0.0.1, with a receive queue that rides out a burst."""
import socket
from typing import Optional, TextIO

from .log_line import log_line

# Memory the kernel may use for datagrams waiting on the socket.
RECEIVE_QUEUE_BYTES = 32 << 20
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)


def listen(port: int, err: TextIO) -> Optional[socket.socket]:
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        sock.bind(("127.0.0.1", port))
    except OSError as e:
        log_line(err, "cannot listen on 127.0.0.1:%d: %s" % (port, e.strerror))
        sock.close()
        return None
    # Datagrams wait here only until the reader thread takes them; still, a large queue rides
    # out the moments the thread does not run. As root the system's cap does not apply.
    for option in (SO_RCVBUFFORCE, socket.SO_RCVBUF):
        try:
            sock.setsockopt(socket.SOL_SOCKET, option, RECEIVE_QUEUE_BYTES)
            break
        except OSError:
            pass
    return sock
