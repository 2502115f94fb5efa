"""orincalc's log: one line at a time."""
from typing import TextIO


def log_line(stream: TextIO, line: str) -> None:
    # A reader of the log that goes away must not stop the values or the last save.
    try:
        stream.write("orincalc: %s\n" % line)
        stream.flush()
    except (OSError, ValueError):
        pass
