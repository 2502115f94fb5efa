"""orincalc serve: the library's datagrams on 127.0.0.1 UDP go into a live Calc document.

A reader thread moves every datagram from the socket into memory the moment it arrives, so the
kernel's queue never overflows while Calc is busy; the main thread applies them in arrival order,
in batches, and answers requests after every earlier write of the batch is in the document.
"""
import argparse
import collections
import os
import signal
import socket
import sys
import threading
import time
from typing import Deque, List, Optional, Sequence, TextIO, Tuple, Union

from com.sun.star.uno import Exception as UnoException
from com.sun.star.uno import RuntimeException as UnoRuntimeException

from . import datagram as dg
from . import guard
from .book import Book
from .office import Office, OfficeError, OfficeGone, save_filter, SAVE_FILTERS

Address = Tuple[str, int]
Received = Tuple[bytes, Address]

# A UDP payload over IPv4 holds at most this many bytes.
MAX_PAYLOAD = 65507
# Datagrams applied per batch at most, so that a flood still reports and saves now and then.
MAX_BATCH = 20000
# Datagrams kept in memory while Calc is busy, at most (and their bytes).
MAX_WAITING = 1000000
MAX_WAITING_BYTES = 256 << 20
# Memory the kernel may use for datagrams waiting on the socket.
RECEIVE_QUEUE_BYTES = 32 << 20
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)

USAGE_ERROR = 2
# A save that had to leave cells out (an .xls file beyond IV65536) ends orincalc with this.
CUT_STATUS = 2

# Senders whose encoding is remembered under --encoding auto, at most.
MAX_SENDERS = 4096

# Cells of the used area a CSV file may have to write (empty ones as a comma each): 16 full
# columns, a file of at least 16 MiB.
CSV_MAX_CELLS = 1 << 24
XLS_ROWS, XLS_COLUMNS = 65536, 256


def log_line(stream: TextIO, line: str) -> None:
    # A reader of the log that goes away must not stop the values or the last save.
    try:
        stream.write("orincalc: %s\n" % line)
        stream.flush()
    except (OSError, ValueError):
        pass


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


def typed_value(value: bytes,
                encoding: str) -> Tuple[dg.ValueKind, Union[str, float], bool, Optional[str]]:
    """What a value becomes in its cell (see datagram.typed_value), and why a formula that
    would reach outside the document is stored as the text it came as instead (else None)."""
    what, typed, replaced = dg.typed_value(value, encoding)
    if what is dg.ValueKind.FORMULA:
        why = guard.refusal(str(typed))
        if why is not None:
            return dg.ValueKind.TEXT, typed, replaced, why
    return what, typed, replaced, None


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


def address_text(address: Address) -> str:
    return "%s:%d" % address


class Server:
    def __init__(self, options: argparse.Namespace, office: Office, sock: socket.socket,
                 out: TextIO, err: TextIO) -> None:
        self.options = options
        self.office = office
        self.book = Book(office.sheet())
        self.sock = sock
        self.out = out
        self.err = err
        self.in_hand = 0  # datagrams of the batch being applied
        self.dropped = 0  # datagrams the receiver dropped, as far as reported
        self.cut = False  # a save left cells out
        # sender -> codec of its replies (auto)
        self.senders: "collections.OrderedDict[Address, str]" = collections.OrderedDict()
        self.watch = Watch(err, options.busy_report)
        self.watch.start()

    def drop(self, payload: bytes, sender: Address, reason: str) -> None:
        log_line(self.err, 'dropped "%s" from %s: %s'
                 % (dg.printable(payload), address_text(sender), reason))

    def report_drops(self, dropped: int) -> None:
        if dropped > self.dropped:
            log_line(self.err, "dropped %d datagrams: the memory for datagrams that wait for "
                     "Calc is full (--max-waiting %d, 256 MiB)"
                     % (dropped - self.dropped, self.options.max_waiting))
            self.dropped = dropped

    def not_shift_jis(self, cell: dg.CellRef, value: bytes) -> None:
        name = dg.encoding_name(dg.value_codec(value, self.options.encoding))
        log_line(self.err, '%s: value "%s" is not all %s; each bad byte became U+FFFD'
                 % (dg.format_cell_name(cell), dg.printable(value), name))

    def heard(self, sender: Address, value: bytes) -> None:
        """Under --encoding auto, a sender is answered in the encoding of its latest value that
        is not ASCII (Shift-JIS until there is one). The table keeps the latest senders only."""
        if self.options.encoding != dg.Encoding.AUTO or value.isascii():
            return
        self.senders[sender] = dg.value_codec(value)
        self.senders.move_to_end(sender)
        if len(self.senders) > MAX_SENDERS:
            self.senders.popitem(last=False)

    def reply_codec(self, sender: Address) -> str:
        if self.options.encoding == dg.Encoding.UTF8:
            return dg.UTF8
        if self.options.encoding == dg.Encoding.SHIFT_JIS:
            return dg.SHIFT_JIS
        return self.senders.get(sender, dg.SHIFT_JIS)

    def refused(self, cell: dg.CellRef, value: bytes, why: str) -> None:
        log_line(self.err, '%s: formula "%s" refused: %s; stored as text'
                 % (dg.format_cell_name(cell), dg.printable(value), why))

    def handle(self, batch: Sequence[Received]) -> None:
        """Applies a batch in arrival order; answers each request when it is reached."""
        self.watch.begin("applying %d datagrams" % len(batch))
        try:
            self._handle(batch)
        finally:
            self.watch.end()

    def _handle(self, batch: Sequence[Received]) -> None:
        self.in_hand = len(batch)
        self.book.begin_batch()
        stored = 0
        parse = dg.parse_datagram
        for payload, sender in batch:
            d = parse(payload)
            if isinstance(d, dg.InputCommand):
                stored += self._input(d, sender)
            elif isinstance(d, dg.SendCommand):
                stored += self._send(d, payload, sender)
            elif isinstance(d, dg.RequestCommand):
                self._request(d, sender)
            else:
                self.drop(payload, sender, d.reason)
        self.book.flush()
        self.in_hand = 0
        if stored:
            log_line(self.out, "stored %d" % stored)

    def _input(self, d: dg.InputCommand, sender: Address) -> int:
        what, value, replaced, why = typed_value(d.value, self.options.encoding)
        self.heard(sender, d.value)
        self.book.put(d.cell, what, value)
        if replaced:
            self.not_shift_jis(d.cell, d.value)
        if why:
            self.refused(d.cell, d.value, why)
        if self.options.verbose:
            log_line(self.out, '%s <- "%s"' % (dg.format_cell_name(d.cell), dg.printable(d.value)))
        return 1

    def _send(self, d: dg.SendCommand, payload: bytes, sender: Address) -> int:
        what, value, replaced, why = typed_value(d.value, self.options.encoding)
        self.heard(sender, d.value)
        cell = self.book.append(d.column, what, value)
        if cell is None:
            self.drop(payload, sender, "column %s is full" % dg.column_letters(d.column))
            return 0
        if replaced:
            self.not_shift_jis(cell, d.value)
        if why:
            self.refused(cell, d.value, why)
        if self.options.verbose:
            log_line(self.out, '%s <- "%s" (send %d)' % (dg.format_cell_name(cell),
                                                         dg.printable(d.value), d.column))
        return 1

    def _request(self, d: dg.RequestCommand, sender: Address) -> None:
        text = self.book.text(d.cell)
        if self.office.document_closed():
            raise OfficeGone("the document was closed")
        reply, replaced = dg.encode_reply(text, self.reply_codec(sender))
        name = dg.format_cell_name(d.cell)
        if replaced:
            log_line(self.err, "%s: characters that Shift-JIS cannot hold were "
                     "answered as \"?\"" % name)
        if self.options.verbose:
            log_line(self.out, '%s -> %s "%s"' % (name, address_text(sender),
                                                  dg.printable(reply)))
        self.answer(reply, sender)

    def answer(self, reply: bytes, sender: Address) -> None:
        # The library keeps 1023 bytes of a reply; the rest is its business, but a reply must
        # still fit in one datagram.
        try:
            self.sock.sendto(reply[:MAX_PAYLOAD], sender)
        except OSError as e:
            log_line(self.err, "cannot answer %s: %s" % (address_text(sender), e.strerror))

    def save(self) -> bool:
        """Stores every --save file; a file that fails is reported and tried again next time.
        A CSV file writes every cell of the used area, empty ones too, so one far cell
        (XFD1048576) would make it gigabytes: beyond CSV_MAX_CELLS it is refused. An .xls file
        holds A1:IV65536; one saved without cells beyond is said in the log, not "saved", and
        makes the exit status 2."""
        self.watch.begin("saving")
        try:
            return self._save()
        finally:
            self.watch.end()

    def _save(self) -> bool:
        ok = True
        rows, columns = self.office.used_extent()
        for path in self.options.save:
            extension = os.path.splitext(path)[1].lower()
            if extension == ".csv" and rows * columns > CSV_MAX_CELLS:
                ok = False
                log_line(self.err, "cannot save %s: the used area A1:%s holds %d cells, and a "
                         "CSV file writes every one of them (at most %d)"
                         % (path, dg.format_cell_name(dg.CellRef(rows, columns)),
                            rows * columns, CSV_MAX_CELLS))
                continue
            try:
                self.office.save(path)
                if extension == ".xls" and (rows > XLS_ROWS or columns > XLS_COLUMNS):
                    self.cut = True
                    log_line(self.err, "saved %s without the cells beyond IV65536: the format "
                             "holds 256 columns and 65,536 rows, the used area ends at %s"
                             % (path, dg.format_cell_name(dg.CellRef(rows, columns))))
                else:
                    log_line(self.out, "saved " + path)
            except OSError as e:
                ok = False
                log_line(self.err, "cannot save %s: %s" % (path, e.strerror or e))
            except UnoRuntimeException:
                raise
            except UnoException as e:
                ok = False
                log_line(self.err, "cannot save %s: %s" % (path, e.Message or
                                                           e.__class__.__name__))
        if ok:
            self.book.changed = False
        return ok


def parse_arguments(argv: Sequence[str]) -> argparse.Namespace:
    parser = _parser()
    options = parser.parse_args(argv)
    _check(parser, options)
    return options


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="orincalc",
        description="The spreadsheet side of orinlink in a live LibreOffice Calc document.")
    commands = parser.add_subparsers(dest="command", required=True)
    serve = commands.add_parser(
        "serve", help="listen on 127.0.0.1 UDP and put the values into Calc",
        description="Listens on 127.0.0.1 UDP: i@CELL@V sets the cell, s@N@V puts V below the "
        "last non-empty cell of column N (1 = A), r@CELL answers with the cell's text as Calc "
        "shows it. Values are Shift-JIS or UTF-8 (--encoding); a text starting with = is a "
        "formula, a plain decimal text a number, anything else text.")
    serve.add_argument("--doc", metavar="FILE",
                       help="the document to work in (.ods, .xlsx, ...); a new one when it "
                       "does not exist yet. Default: a new document")
    serve.add_argument("--save", metavar="FILE", nargs="+", action="extend", default=[],
                       help="files to store the document in every --autosave seconds and on "
                       "exit; the format follows the extension: "
                       + ", ".join(sorted(SAVE_FILTERS)))
    serve.add_argument("--port", type=int, default=5000,
                       help="UDP port on 127.0.0.1 (0: any free port). Default: 5000")
    serve.add_argument("--attach", metavar="pipe:NAME|HOST:PORT",
                       help="use an office that already runs, started with soffice --calc "
                       "--accept=\"pipe,name=NAME;urp;\" (only its user may connect; "
                       "preferred) or --accept=\"socket,host=HOST,port=PORT;urp;\" (every "
                       "local user may)")
    serve.add_argument("--office", metavar="PROGRAM", default="soffice",
                       help="the office program; the soffice.bin beside it is started "
                       "when there is one. Default: soffice")
    serve.add_argument("--autosave", metavar="SECONDS", type=float, default=10.0,
                       help="seconds between saves of the --save files. Default: 10")
    serve.add_argument("--timeout", metavar="SECONDS", type=float, default=60.0,
                       help="how long to wait for the office to answer. Default: 60")
    serve.add_argument("--max-waiting", metavar="N", type=int, default=MAX_WAITING,
                       help="datagrams kept in memory while Calc is busy (and at most 256 MiB); "
                       "beyond, they are dropped and counted in the log. Default: %d"
                       % MAX_WAITING)
    serve.add_argument("--encoding", choices=dg.ENCODINGS, default="auto",
                       help="how the bytes of values are read: auto (valid UTF-8 is UTF-8, "
                       "anything else Shift-JIS; each sender is answered in the encoding of "
                       "its latest value that is not ASCII, Shift-JIS before one), shift-jis or "
                       "utf-8 (every value, every reply). Default: auto")
    serve.add_argument("--busy-report", metavar="SECONDS", type=float, default=10.0,
                       help="say in the log when the office has not answered for this long. "
                       "Default: 10")
    serve.add_argument("--verbose", action="store_true",
                       help="log every value and every answer")
    return parser


def _check(parser: argparse.ArgumentParser, options: argparse.Namespace) -> None:
    """Refuses what argparse lets through (parser.error ends with status 2); --attach becomes
    (name,) or (host, port), --encoding an Encoding."""
    if not 0 <= options.port <= 65535:
        parser.error("the port must be 0..65535")
    for path in options.save:
        if save_filter(path) is None:
            parser.error("cannot tell the format of %s from its extension (%s)"
                         % (path, ", ".join(sorted(SAVE_FILTERS))))
        if not os.path.isdir(os.path.dirname(os.path.abspath(path))):
            parser.error("the folder of %s does not exist" % path)
    options.encoding = dg.Encoding(options.encoding)
    if options.max_waiting < 1:
        parser.error("--max-waiting takes a number above 0")
    if options.busy_report <= 0:
        parser.error("--busy-report takes a number of seconds above 0")
    if options.autosave <= 0:
        parser.error("--autosave takes a number of seconds above 0")
    if options.attach:
        if options.attach.startswith("pipe:"):
            name = options.attach[len("pipe:"):]
            if not name or not all(c.isalnum() or c in "-_." for c in name):
                parser.error("--attach pipe:NAME takes a name of letters, digits, - _ .")
            options.attach = (name,)
        else:
            host, _, port = options.attach.rpartition(":")
            if not host or not port.isdigit() or not 0 < int(port) <= 65535:
                parser.error("--attach takes pipe:NAME or HOST:PORT")
            options.attach = (host, int(port))


def _listen(port: int, err: TextIO) -> Optional[socket.socket]:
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


def serve(options: argparse.Namespace, out: TextIO = sys.stdout,
          err: TextIO = sys.stderr) -> int:
    sock = _listen(options.port, err)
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


def main(argv: Optional[Sequence[str]] = None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    options = parse_arguments(argv)
    return serve(options)
