"""One datagram from the library, taken apart: i@CELL@VALUE, s@NUMBER@VALUE or r@CELL.

The rules and the reasons in the log are orinsheet's, word for word, so that both peers take
and refuse the same datagrams. Payloads are bytes; values stay bytes until they go to Calc.
"""
import math
import re
from enum import Enum
from typing import Dict, NamedTuple, Optional, Tuple, Union

MAX_COLUMN = 16384  # XFD
MAX_ROW = 1048576


# Named tuples: a flood makes hundreds of thousands of these a minute.
class CellRef(NamedTuple):
    """1-based row and column, as a spreadsheet numbers them."""
    row: int
    column: int


class InputCommand(NamedTuple):  # i@CELL@VALUE: put VALUE into CELL
    cell: CellRef
    value: bytes


class SendCommand(NamedTuple):  # s@N@VALUE: put VALUE below the last non-empty cell of column N
    column: int
    value: bytes


class RequestCommand(NamedTuple):  # r@CELL: answer with the text of CELL
    cell: CellRef


class Malformed(NamedTuple):  # why a datagram was dropped, in words for the log
    reason: str


Datagram = Union[InputCommand, SendCommand, RequestCommand, Malformed]


def _is_letter(b: int) -> bool:
    return 0x41 <= b <= 0x5A or 0x61 <= b <= 0x7A


def column_number(letters: bytes) -> Optional[int]:
    """b"A" -> 1, b"AA" -> 27, b"XFD" -> 16384; letters of either case; None for anything else."""
    # Three letters reach XFD; more could only overflow the check below.
    if not letters or len(letters) > 3:
        return None
    column = 0
    for b in letters:
        if not _is_letter(b):
            return None
        column = column * 26 + ((b - 0x61) if b >= 0x61 else (b - 0x41)) + 1
    return column if column <= MAX_COLUMN else None


def column_letters(column: int) -> str:
    """1 -> "A", 28 -> "AB"; the column lies in 1..MAX_COLUMN."""
    letters = ""
    while column > 0:
        column, digit = divmod(column - 1, 26)
        letters = chr(0x41 + digit) + letters
    return letters


# Three letters reach XFD, seven digits 1048576; a leading zero would give one cell two names.
_CELL_NAME = re.compile(rb"([A-Za-z]{1,3})([1-9][0-9]{0,6})")
_columns: Dict[bytes, int] = {}  # letters -> column number, as they are met


def parse_cell_name(name: bytes) -> Optional[CellRef]:
    """b"B7" -> row 7, column 2. The row has no sign and no leading zero; nothing may surround
    the name."""
    match = _CELL_NAME.fullmatch(name)
    if match is None:
        return None
    letters, digits = match.groups()
    column = _columns.get(letters)
    if column is None:
        column = column_number(letters)
        if column is None:
            return None
        _columns[letters] = column
    row = int(digits)
    return CellRef(row, column) if row <= MAX_ROW else None


def format_cell_name(cell: CellRef) -> str:
    return column_letters(cell.column) + str(cell.row)


def printable(data: bytes, limit: int = 80) -> str:
    """The bytes in a form fit for a log line: printable ASCII as is, everything else (and the
    backslash) as \\xNN, at most `limit` bytes followed by "..." when there are more."""
    shown = data[:limit]
    out = "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else "\\x%02x" % b for b in shown)
    return out + "..." if len(data) > limit else out


def _bad_cell(name: bytes) -> Malformed:
    return Malformed('bad cell name "%s"' % printable(name, 20))


def _parse_send_number(text: bytes) -> Union[int, Malformed]:
    """Send numbers name columns, so they run from 1 (A) to the last column (XFD)."""
    if not text:
        return Malformed("empty send number")
    negative = text[0] == 0x2D
    digits = text[1:] if negative else text
    if not digits or not all(0x30 <= b <= 0x39 for b in digits):
        return Malformed('bad send number "%s"' % printable(text, 20))
    number = -int(digits) if negative else int(digits)
    if number < 1 or number > MAX_COLUMN:
        return Malformed("send number %s out of range 1..%d" % (printable(text, 20), MAX_COLUMN))
    return number


def parse_datagram(payload: bytes) -> Datagram:
    """The value is everything after the second at sign, at signs included, bytes unchanged."""
    if not payload:
        return Malformed("empty datagram")
    kind = payload[:1]
    if kind not in (b"i", b"s", b"r"):
        return Malformed('unknown kind "%s"' % printable(kind))
    if len(payload) < 2 or payload[1] != 0x40:
        return Malformed("missing separator after the kind")
    rest = payload[2:]
    if kind == b"r":
        cell = parse_cell_name(rest)
        return RequestCommand(cell) if cell else _bad_cell(rest)
    at = rest.find(b"@")
    if at < 0:
        return Malformed("missing separator after the cell name" if kind == b"i"
                         else "missing separator after the send number")
    argument, value = rest[:at], rest[at + 1:]
    if kind == b"i":
        cell = parse_cell_name(argument)
        return InputCommand(cell, value) if cell else _bad_cell(argument)
    number = _parse_send_number(argument)
    if isinstance(number, Malformed):
        return number
    return SendCommand(number, value)


# How the bytes of values are read, the same rule as orinsheet's --encoding: "auto" takes a
# value that is valid UTF-8 as UTF-8 and any other as Shift-JIS (code page 932, the library's
# own encoding on Windows); "shift-jis" and "utf-8" fix it for every sender. Some Shift-JIS texts
# are valid UTF-8 too (half-width katakana pairs such as "ﾊｲ", CA B2, read as "ʲ"), so a
# server whose senders all use one encoding is told which. Calc holds Unicode.
class Encoding(str, Enum):
    AUTO = "auto"
    SHIFT_JIS = "shift-jis"
    UTF8 = "utf-8"


ENCODINGS = tuple(e.value for e in Encoding)
SHIFT_JIS = "cp932"
UTF8 = "utf-8"
_NAMES = {SHIFT_JIS: "Shift-JIS", UTF8: "UTF-8"}

# A plain decimal text, as the library writes ints ("-12") and reals ("3.14"): an optional
# minus sign, digits, and digits after one point. Nothing else becomes a number: no plus sign,
# no exponent, no grouping, no dates, no truth values.
_DECIMAL = re.compile(rb"-?[0-9]+(?:\.[0-9]+)?")


class ValueKind(str, Enum):
    """What a value becomes in its cell."""
    NUMBER = "number"
    TEXT = "text"
    FORMULA = "formula"


TypedValue = Tuple[ValueKind, Union[str, float], bool]


def encoding_name(codec: str) -> str:
    return _NAMES[codec]


def value_codec(value: bytes, encoding: str = Encoding.AUTO) -> str:
    """The codec a value is read with: SHIFT_JIS or UTF8."""
    if encoding == Encoding.UTF8:
        return UTF8
    if encoding == Encoding.SHIFT_JIS or value.isascii():
        return SHIFT_JIS
    try:
        value.decode(UTF8)
        return UTF8
    except UnicodeDecodeError:
        return SHIFT_JIS


def decode_value(value: bytes, encoding: str = Encoding.AUTO) -> Tuple[str, bool]:
    """The text of a value for Calc, and whether bytes that are not in its encoding were
    replaced (each by U+FFFD, the replacement character), so that the rest of the value still
    lands."""
    codec = value_codec(value, encoding)
    try:
        return value.decode(codec), False
    except UnicodeDecodeError:
        return value.decode(codec, errors="replace"), True


def typed_value(value: bytes, encoding: str = Encoding.AUTO) -> TypedValue:
    """What a value becomes in its cell: ("formula", text) for a text that starts with "=",
    ("number", float) for a plain decimal text, ("text", text) for anything else (the empty
    text clears the cell); and whether bytes that are not in its encoding were replaced on the
    way. Calc's own input guessing (dates, fractions, TRUE) never runs."""
    if _DECIMAL.fullmatch(value):
        number = float(value)
        # A decimal text of more than 308 digits has no double; it stays text.
        if math.isfinite(number):
            return ValueKind.NUMBER, number, False
    text, replaced = decode_value(value, encoding)
    if text.startswith("="):
        return ValueKind.FORMULA, text, replaced
    return ValueKind.TEXT, text, replaced


def encode_reply(text: str, codec: str = SHIFT_JIS) -> Tuple[bytes, bool]:
    """A cell's text as bytes for the library (Shift-JIS unless the asker writes UTF-8), and
    whether characters that the encoding cannot hold were replaced (each by "?")."""
    try:
        return text.encode(codec), False
    except UnicodeEncodeError:
        return text.encode(codec, errors="replace"), True
