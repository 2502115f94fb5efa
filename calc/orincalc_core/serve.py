"""orincalc serve: the socket, the stop signals and the office, then the turns until a stop."""
import argparse
import signal
import sys
import threading
from typing import Optional, Sequence, TextIO

from com.sun.star.uno import RuntimeException as UnoRuntimeException

from .arguments import parse_arguments
from .log_line import log_line
from .office import Office, OfficeError, OfficeGone
from .receiver import Receiver
from .serve_loop import run
from .server import CUT_STATUS, Server
from .udp_socket import listen


def serve(options: argparse.Namespace, out: TextIO = sys.stdout,
          err: TextIO = sys.stderr) -> int:
    sock = listen(options.port, err)
    if sock is None:
        return 1
    port = sock.getsockname()[1]

    stop = threading.Event()
    receiver = Receiver(sock, options.max_waiting)

    def on_signal(number: int, frame: object) -> None:
        stop.set()
        receiver.arrived.set()

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    # Datagrams that come while the office starts wait in memory and are applied after.
    receiver.start()

    office = Office(lambda line: log_line(out, line))
    server: Optional[Server] = None
    status = 0
    try:
        if options.attach:
            office.attach(options.attach, options.timeout, stop.is_set)
        else:
            office.start(options.office, options.timeout, stop.is_set)
        document = office.open_document(options.doc)
        server = Server(options, office, sock, out, err)
        log_line(out, "listening on 127.0.0.1:%d, document %s" % (port, document))
        status = run(server, receiver, stop)
    except OfficeGone as e:
        lost = len(receiver.queue) + (server.in_hand if server else 0)
        log_line(err, "%s; up to %d datagrams received were not stored; stopping" % (e, lost))
        status = 1
    except OfficeError as e:
        log_line(err, str(e))
        status = 1
    except UnoRuntimeException as e:
        # While the document opens: an office that cannot show a document, or one that failed.
        log_line(err, "the office failed: %s" % (e.Message.splitlines()[0] if e.Message
                                                   else e.__class__.__name__))
        status = 1
    finally:
        office.stop()
        sock.close()
    if status in (0, CUT_STATUS):
        log_line(out, "stopped")
    return status


def main(argv: Optional[Sequence[str]] = None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    options = parse_arguments(argv)
    return serve(options)
