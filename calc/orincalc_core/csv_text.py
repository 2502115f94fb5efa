"""CSV fields that a spreadsheet opening the file shows rather than runs: the rule of orinsheet's
export, word for word, applied to the CSV the office writes.

A text that starts with "=", "+", "-", "@", a tab or a carriage return and is not a number gets a
leading apostrophe. Importers drop some leading characters before they look for a formula (a
NUL, a byte order mark, blanks and other control characters, where spaces are trimmed), so the
same check runs again after those; the full-width forms of the four signs count too. A field
that holds a comma, a double quote, a line break, a tab or a semicolon is quoted, so an importer
that splits on tabs or semicolons still sees one field."""
import csv
import math
import os
import re

_SIGNS = "=+-@\uff1d\uff0b\uff0d\uff20"  # and full-width = + - @
_FIRST = "=+-@\t\r"
_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_QUOTED = set(',"\r\n\t;')
# A cell holds at most 2^31 characters; a field of the office's file is read whole.
csv.field_size_limit((1 << 31) - 1)


def _stripped(text: str) -> str:
    i = 0
    while i < len(text) and (text[i] <= " " or text[i] == "\ufeff"):
        i += 1
    return text[i:]


def is_number_text(text: str) -> bool:
    return _NUMBER.fullmatch(text) is not None and math.isfinite(float(text))


def looks_like_formula(text: str) -> bool:
    if text and text[0] in _FIRST and not is_number_text(text):
        return True
    rest = _stripped(text)
    return bool(rest) and rest[0] in _SIGNS and not is_number_text(rest)


def csv_field(text: str) -> str:
    value = "'" + text if looks_like_formula(text) else text
    if _QUOTED & set(value):
        return '"' + value.replace('"', '""') + '"'
    return value


def escape_file(source: str, target: str) -> None:
    """Writes the CSV file `source` (UTF-8, as the office wrote it) to `target` with every field
    made safe, lines ended with CR LF as orinsheet ends them."""
    with open(source, encoding="utf-8", errors="surrogateescape", newline="") as f, \
            open(target, "w", encoding="utf-8", errors="surrogateescape", newline="") as out:
        for row in csv.reader(f):
            out.write(",".join(csv_field(field) for field in row) + "\r\n")
        out.flush()
        os.fsync(out.fileno())
