"""orincalc's command line: what argparse reads, and what it lets through that is refused."""
import argparse
import os
from typing import Sequence

from . import datagram_parser as dg
from .office import save_filter, SAVE_FILTERS
from .receiver import MAX_WAITING, MAX_WAITING_BYTES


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
                       help="UDP port on 127.0.0.1 (0: any free port). Default: %(default)s")
    serve.add_argument("--attach", metavar="pipe:NAME|HOST:PORT",
                       help="use an office that already runs, started with soffice --calc "
                       "--accept=\"pipe,name=NAME;urp;\" (only its user may connect; "
                       "preferred) or --accept=\"socket,host=HOST,port=PORT;urp;\" (every "
                       "local user may)")
    serve.add_argument("--office", metavar="PROGRAM", default="soffice",
                       help="the office program; the soffice.bin beside it is started "
                       "when there is one. Default: %(default)s")
    serve.add_argument("--autosave", metavar="SECONDS", type=float, default=10.0,
                       help="seconds between saves of the --save files. Default: %(default)g")
    serve.add_argument("--timeout", metavar="SECONDS", type=float, default=60.0,
                       help="how long to wait for the office to answer. Default: %(default)g")
    serve.add_argument("--max-waiting", metavar="N", type=int, default=MAX_WAITING,
                       help="datagrams kept in memory while Calc is busy (and at most %d MiB); "
                       "beyond, they are dropped and counted in the log. Default: %d"
                       % (MAX_WAITING_BYTES >> 20, MAX_WAITING))
    serve.add_argument("--encoding", choices=dg.ENCODINGS, default="auto",
                       help="how the bytes of values are read: auto (valid UTF-8 is UTF-8, "
                       "anything else Shift-JIS; each sender is answered in the encoding of "
                       "its latest value that is not ASCII, Shift-JIS before one), shift-jis or "
                       "utf-8 (every value, every reply). Default: %(default)s")
    serve.add_argument("--busy-report", metavar="SECONDS", type=float, default=10.0,
                       help="say in the log when the office has not answered for this long. "
                       "Default: %(default)g")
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
