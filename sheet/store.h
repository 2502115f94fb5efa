// The sheet, kept in an SQLite file: the cells and, per column, the last row written.
#ifndef ORINSHEET_STORE_H
#define ORINSHEET_STORE_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sheet/cell_name.h"
#include "sheet/number_text.h"
#include "sheet/sqlite_book.h"

namespace orinsheet {

class Store {
public:
    enum class Mode { ReadWrite, ReadOnly };
    // ReadWrite creates the file when it is missing; ReadOnly insists that it exists.
    Store(const std::string& path, Mode mode);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // How long a statement waits for another connection's lock before it fails as busy
    // (kBusyTimeoutMs until told otherwise).
    void set_busy_timeout(int milliseconds);
    // True when SQLite opened the file for reading only (it does so quietly for a file that it
    // may not write).
    bool read_only() const;

    // Writes go inside one transaction at a time; commit makes them durable.
    void begin();
    void commit();
    void rollback();

    // Sets the cell's text; an empty text clears it. Either way the row counts as the column's
    // last row if it lies below it.
    void set(CellRef cell, std::string_view text);
    // Puts the text into the row below the column's last row and returns that cell, or nothing
    // when the column is full.
    std::optional<CellRef> append(int column, std::string_view text);
    // The row of the column's last written cell, 0 when none was written.
    int last_row(int column);
    // The cell's text; empty for an empty cell.
    std::string get(CellRef cell);
    // True when a cell's text starts with `=` (a formula, or a text kept for one).
    bool has_formula_texts();
    // Every non-empty cell, row by row, left to right.
    void for_each(const std::function<void(CellRef, const std::string&, bool isNumber)>& visit);

private:
    void exec(const char* sql);
    void raise_last_row(int column, int row);

    // Declared before the statements, so that it closes after they are finalized.
    Database db_;
    std::unique_ptr<Statement> put_, clear_, select_, lastRow_, raiseLastRow_, all_, anyFormula_;
};

}  // namespace orinsheet

#endif
