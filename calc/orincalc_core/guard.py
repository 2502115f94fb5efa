"""Formulas that would make the office reach outside its document.

A datagram may come from any local process, so a formula it carries must not read files, fetch
URLs, talk to other programs or tell about the system. LibreOffice's own help names these
functions (categories Spreadsheet, Information and Text/Web):

- DDE(server; file; item): a DDE link, which the office also serves from files of any format
  (DDE("soffice"; "/etc/passwd"; "A1") answers a line of the file).
- WEBSERVICE(url): fetches a URL (and file: URLs in older releases) and answers its content.
- FILTERXML(xml; xpath): parses XML; kept out with WEBSERVICE, whose replies it reads.
- HYPERLINK(url; text): plants a link that a person who opens the saved file may follow.
- INDIRECT(text): turns a text into a reference, and 'file:///...'#$Sheet1.A1 in that text is an
  external reference, which loads the file.
- INFO(type): the system, its release, the current folder.
- CELL(type; ref): CELL("filename") answers the document's path.

A reference to another document ('file:///etc/x.ods'#$Sheet1.A1, also in the OpenDocument form
['file:///x.ods'#$Sheet1.A1]) loads that document. Such a reference has a quoted name followed by
"#"; quoted sheet names cannot hold "[", "]", ":", "/", "\\", "?" or "*", so a quoted name with one
of those is a file or a URL too.

The check is lexical and errs towards refusing: texts in double quotes are skipped, every name
followed by "(" is a function call, prefixes such as COM.MICROSOFT. or _xlfn. do not hide a name,
and names are compared after Unicode compatibility folding.
"""
import unicodedata
from typing import Optional

REFUSED_FUNCTIONS = {
    "DDE": "reads other programs and files",
    "WEBSERVICE": "fetches URLs",
    "FILTERXML": "reads what WEBSERVICE fetched",
    "HYPERLINK": "plants a link to follow",
    "INDIRECT": "can load another file through a text",
    "INFO": "tells about the system",
    "CELL": "tells the document's path",
}

_NOT_IN_SHEET_NAMES = set("[]:/\\?*")


def _is_name_char(c: str) -> bool:
    return c.isalnum() or c in "_.$"


def refusal(formula: str) -> Optional[str]:
    """Why a formula (a text that starts with "=") may not go into the document, or None."""
    i, n = 0, len(formula)
    while i < n:
        c = formula[i]
        if c == '"':  # a text: "" inside is one quote
            i += 1
            while i < n:
                if formula[i] == '"':
                    if i + 1 < n and formula[i + 1] == '"':
                        i += 2
                        continue
                    break
                i += 1
            i += 1
        elif c == "'":  # a quoted sheet name, or a file or URL
            j = i + 1
            while j < n:
                if formula[j] == "'":
                    if j + 1 < n and formula[j + 1] == "'":
                        j += 2
                        continue
                    break
                j += 1
            name = formula[i + 1:j]
            if (j + 1 < n and formula[j + 1] == "#") or _NOT_IN_SHEET_NAMES & set(name):
                return "a reference to another document ('%s')" % name[:40]
            i = j + 1
        elif _is_name_char(c):
            j = i
            while j < n and _is_name_char(formula[j]):
                j += 1
            k = j
            while k < n and formula[k] in " \t\r\n":
                k += 1
            if k < n and formula[k] == "(":
                name = unicodedata.normalize("NFKC", formula[i:j]).upper()
                last = name.rsplit(".", 1)[-1]
                if last in REFUSED_FUNCTIONS:
                    return "%s %s" % (last, REFUSED_FUNCTIONS[last])
            i = j
        elif c == "#" and i + 1 < n and formula[i + 1] == "$":
            return "a reference to another document"
        else:
            i += 1
    return None
