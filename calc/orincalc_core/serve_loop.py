"""orincalc's turns: batches of datagrams into Calc and the saves between them, until a stop;
then the drain, which applies what came before the stop and saves once more."""
import threading
import time

from com.sun.star.uno import RuntimeException as UnoRuntimeException

from .log_line import log_line
from .office import OfficeGone
from .receiver import Receiver
from .server import CUT_STATUS, Server

# Datagrams applied per batch at most, so that a flood still reports and saves now and then.
MAX_BATCH = 20000


def run(server: Server, receiver: Receiver, stop: threading.Event) -> int:
    office = server.office
    every = server.options.autosave
    next_save = time.monotonic() + every
    try:
        while not stop.is_set():
            receiver.arrived.wait(0.5)
            receiver.arrived.clear()
            if receiver.failed:
                log_line(server.err, receiver.failed)
                return 1
            batch = receiver.take(MAX_BATCH)
            server.report_drops(receiver.dropped)
            if batch:
                server.handle(batch)
                if receiver.queue:
                    receiver.arrived.set()  # more waits: no pause before the next batch
            else:
                office.check()
            if server.options.save and time.monotonic() >= next_save:
                if server.book.changed:
                    server.save()
                next_save = time.monotonic() + every
        # Everything received before the stop goes in (a flood that goes on is not waited
        # for); then the files are stored once more, and one that cannot be makes the status 1.
        left = len(receiver.queue)
        while left > 0:
            batch = receiver.take(min(left, MAX_BATCH))
            left -= len(batch)
            server.handle(batch)
        server.report_drops(receiver.dropped)
        if server.options.save:
            server.cut = False
            if not server.save():
                return 1
            if server.cut:
                return CUT_STATUS
        return 0
    except UnoRuntimeException as e:
        if office.alive():
            raise
        raise OfficeGone(office.why_gone(e))
