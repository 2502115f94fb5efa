"""The cells of the protocol in the first sheet of a Calc document.

Writes wait in memory and go to Calc together: the cells of one column that follow each other
become one range, and neighbouring columns with the same rows one rectangle, each written with a
single setDataArray (numbers and texts) or setFormulaArray (formulas) call. A call per cell
manages about 500 cells a second over UNO; grouped, tens of thousands.
"""
import collections
from typing import Any, Dict, List, Optional, Set, Tuple, Union

import uno

from .datagram_parser import MAX_ROW, CellRef, ValueKind

# A cell's value on its way: a number, or a text (empty for an empty cell, "=..." a formula).
Value = Union[str, float]

_COUNT = uno.Enum("com.sun.star.sheet.GeneralFunction", "COUNT")

# Rows below a cached last row that are looked at to confirm it (one UNO call).
_CONFIRM_ROWS = 256
# Rows read per call while searching a column for its last non-empty cell.
_SCAN_ROWS = 65536
# Cell objects kept for requests. Making one costs about 1 ms over UNO, reading its text through
# a kept one about 0.2 ms.
_KEPT_CELLS = 512


class Book:
    def __init__(self, sheet: Any) -> None:
        self._sheet = sheet  # the UNO sheet
        # (column, row) -> (is a formula, value), 1-based, latest wins
        self._pending: Dict[Tuple[int, int], Tuple[bool, Value]] = {}
        # column -> last non-empty row (0: none), including pending writes
        self._last: Dict[int, int] = {}
        self._confirmed: Set[int] = set()  # columns whose cached last row was checked this batch
        self.changed = False  # something was written since the last save
        # CellRef -> UNO cell object, least recent first
        self._cells: "collections.OrderedDict[CellRef, Any]" = collections.OrderedDict()

    def begin_batch(self) -> None:
        """Cached last rows are confirmed against the document once per batch, since a person
        may edit the document (in a visible office) between batches."""
        self._confirmed.clear()

    def put(self, cell: CellRef, kind: ValueKind, value: Value) -> None:
        """A number is a float; a text is empty for an empty cell."""
        empty = kind is ValueKind.TEXT and value == ""
        self._pending[(cell.column, cell.row)] = (kind is ValueKind.FORMULA, value)
        last = self._last.get(cell.column)
        if last is None:
            return
        if not empty and cell.row > last:
            self._last[cell.column] = cell.row
        elif empty and cell.row == last:
            # The last cell is cleared: which one is last now only the column can tell.
            del self._last[cell.column]
            self._confirmed.discard(cell.column)

    def append(self, column: int, kind: ValueKind, value: Value) -> Optional[CellRef]:
        """Puts the value below the last non-empty cell of the column; None when the column is
        full."""
        row = self.last_row(column) + 1
        if row > MAX_ROW:
            return None
        cell = CellRef(row, column)
        self.put(cell, kind, value)
        return cell

    def last_row(self, column: int) -> int:
        if column in self._confirmed:
            return self._last[column]
        self.flush()
        cached = self._last.get(column)
        if cached is None or not self._confirm(column, cached):
            self._last[column] = self._scan(column)
        self._confirmed.add(column)
        return self._last[column]

    def _column_texts(self, column: int, first: int, last: int) -> List[str]:
        """Formula texts of rows first..last (1-based) of a column: empty only for empty cells."""
        cells = self._sheet.getCellRangeByPosition(column - 1, first - 1, column - 1, last - 1)
        return [row[0] for row in cells.getFormulaArray()]

    def _confirm(self, column: int, last: int) -> bool:
        """Whether row `last` holds something and the rows below it, as far as looked, do not."""
        first = max(last, 1)
        end = min(last + _CONFIRM_ROWS, MAX_ROW)
        texts = self._column_texts(column, first, end)
        below = texts[1:] if last >= 1 else texts
        return (last == 0 or texts[0] != "") and not any(below)

    def _count(self, column: int, first: int, last: int) -> float:
        """Non-empty cells in rows first..last of a column (errors and formulas that give an
        empty text count too), counted by Calc in one call."""
        cells = self._sheet.getCellRangeByPosition(column - 1, first - 1, column - 1, last - 1)
        return cells.computeFunction(_COUNT)

    def _scan(self, column: int) -> int:
        """The last non-empty row of a column. Calc counts the cells of ever shorter ends of the
        column (a binary search of about 20 counts, against seconds for reading a million rows),
        and the row found is confirmed by reading; if it does not hold, the column is read from
        the end of the sheet's used area up. (queryContentCells is not used: on a column past
        the ones in use LibreOffice 7.4 answers with cells of another column.)"""
        cursor = self._sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        bottom = cursor.getRangeAddress().EndRow + 1
        if self._count(column, 1, bottom) == 0:
            found = 0
        else:
            low, high = 1, bottom  # the last row lies in low..high
            while low < high:
                middle = (low + high + 1) // 2
                if self._count(column, middle, bottom) > 0:
                    low = middle
                else:
                    high = middle - 1
            found = low
        if self._confirm(column, found):
            return found
        while bottom >= 1:
            top = max(1, bottom - _SCAN_ROWS + 1)
            texts = self._column_texts(column, top, bottom)
            for i in range(len(texts) - 1, -1, -1):
                if texts[i] != "":
                    return top + i
            bottom = top - 1
        return 0

    def text(self, cell: CellRef) -> str:
        """The cell's text as Calc shows it (a formula's result), after every earlier write."""
        self.flush()
        kept = self._cells.get(cell)
        if kept is not None:
            self._cells.move_to_end(cell)
            # A cell object follows its cell when a person inserts or deletes rows or columns
            # above it: then it is no longer the cell of this name.
            address = kept.getCellAddress()
            if address.Row == cell.row - 1 and address.Column == cell.column - 1:
                return kept.getString()
        kept = self._sheet.getCellByPosition(cell.column - 1, cell.row - 1)
        self._cells[cell] = kept
        if len(self._cells) > _KEPT_CELLS:
            self._cells.popitem(last=False)
        return kept.getString()

    def flush(self) -> int:
        """Writes what waits, grouped into ranges. Gives the number of cells written."""
        if not self._pending:
            return 0
        pending, self._pending = self._pending, {}
        # Runs of following rows in one column, of one kind: [column, top, bottom, is a
        # formula, values].
        runs: List[List[Any]] = []
        for (column, row), (formula, value) in sorted(pending.items()):
            run = runs[-1] if runs else None
            if run and run[0] == column and run[2] == row - 1 and run[3] == formula:
                run[2] = row
                run[4].append(value)
            else:
                runs.append([column, row, row, formula, [value]])
        # Neighbouring columns with the same rows and kind make one rectangle.
        runs.sort(key=lambda r: (r[1], r[2], r[3], r[0]))
        i = 0
        while i < len(runs):
            column, top, bottom, formula, values = runs[i]
            columns = [values]
            j = i + 1
            while (j < len(runs) and runs[j][1:4] == [top, bottom, formula]
                   and runs[j][0] == column + len(columns)):
                columns.append(runs[j][4])
                j += 1
            cells = self._sheet.getCellRangeByPosition(column - 1, top - 1,
                                                       column - 1 + len(columns) - 1, bottom - 1)
            rows = tuple(zip(*columns))
            if formula:
                cells.setFormulaArray(rows)
            else:
                cells.setDataArray(rows)
            i = j
        self.changed = True
        return len(pending)
