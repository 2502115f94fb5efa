"""The dispatch of orincalc: each datagram of a batch into the Calc document in arrival order,
requests answered when they are reached, and the saves of the --save files."""
import argparse
import collections
import os
import socket
from typing import Optional, Sequence, TextIO, Tuple, Union

from com.sun.star.uno import Exception as UnoException
from com.sun.star.uno import RuntimeException as UnoRuntimeException

from . import datagram_parser as dg
from . import guard
from .book import Book
from .log_line import log_line
from .office import Office, OfficeGone
from .office_watch import Watch
from .receiver import MAX_PAYLOAD, MAX_WAITING_BYTES, Address, Received

# A save that had to leave cells out (an .xls file beyond IV65536) ends orincalc with this.
CUT_STATUS = 2

# Senders whose encoding is remembered under --encoding auto, at most.
MAX_SENDERS = 4096

# Cells of the used area a CSV file may have to write (empty ones as a comma each): 16 full
# columns, a file of at least 16 MiB.
CSV_MAX_CELLS = 1 << 24
XLS_ROWS, XLS_COLUMNS = 65536, 256


def typed_value(value: bytes,
                encoding: str) -> Tuple[dg.ValueKind, Union[str, float], bool, Optional[str]]:
    """What a value becomes in its cell (see datagram_parser.typed_value), and why a formula that
    would reach outside the document is stored as the text it came as instead (else None)."""
    what, typed, replaced = dg.typed_value(value, encoding)
    if what is dg.ValueKind.FORMULA:
        why = guard.refusal(str(typed))
        if why is not None:
            return dg.ValueKind.TEXT, typed, replaced, why
    return what, typed, replaced, None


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
                     "Calc is full (--max-waiting %d, %d MiB)"
                     % (dropped - self.dropped, self.options.max_waiting,
                        MAX_WAITING_BYTES >> 20))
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
