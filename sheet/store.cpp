/*
 * Keeps a sheet's cells in an SQLite book: one table of cell texts keyed by row and column, and
 * one holding the highest row ever written in each column, which append() builds on. A read-write
 * Store switches the book to WAL with full sync, creates both tables and prepares the writing
 * statements; a read-only one prepares only the reading ones. Writers call begin(), any number of
 * set() or append() calls, then commit(), or rollback() on a failure.
 */
#include "sheet/store.h"

#include <sqlite3.h>

#include "sheet/number_text.h"

namespace orinsheet {

// A throw leaves no cleanup here: the members made so far are destroyed, statements first.
Store::Store(const std::string& path, Mode mode)
    : db_(open_database(path, mode == Mode::ReadOnly
                                  ? SQLITE_OPEN_READONLY
                                  : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
    // SQLite opens a file that it may not write for reading only, without a word; a writer must
    // know at once.
    if (mode == Mode::ReadWrite && read_only()) {
        throw StoreError("cannot write " + path + ": the book is read-only", SQLITE_READONLY);
    }
    sqlite3* db = db_.get();
    if (mode == Mode::ReadWrite) {
        // WAL keeps readers (get, export) working while the server writes; FULL syncs the
        // log at every commit, so a logged batch survives even a power cut.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec(
            "CREATE TABLE IF NOT EXISTS cells(row INTEGER NOT NULL, col INTEGER NOT NULL, "
            "text BLOB NOT NULL, is_number INTEGER NOT NULL, PRIMARY KEY(row, col)) "
            "WITHOUT ROWID");
        exec(
            "CREATE TABLE IF NOT EXISTS columns(col INTEGER PRIMARY KEY, "
            "last_row INTEGER NOT NULL)");
        put_ = std::make_unique<Statement>(
            db, "INSERT OR REPLACE INTO cells(row, col, text, is_number) VALUES(?,?,?,?)");
        clear_ = std::make_unique<Statement>(db, "DELETE FROM cells WHERE row=? AND col=?");
        raiseLastRow_ = std::make_unique<Statement>(
            db,
            "INSERT INTO columns(col, last_row) VALUES(?1, ?2) ON CONFLICT(col) DO UPDATE "
            "SET last_row=max(last_row, ?2)");
    }
    select_ = std::make_unique<Statement>(db, "SELECT text FROM cells WHERE row=? AND col=?");
    lastRow_ = std::make_unique<Statement>(db, "SELECT last_row FROM columns WHERE col=?");
    all_ = std::make_unique<Statement>(
        db, "SELECT row, col, text, is_number FROM cells ORDER BY row, col");
    anyFormula_ = std::make_unique<Statement>(
        db, "SELECT 1 FROM cells WHERE substr(text, 1, 1) = x'3d' LIMIT 1");
}

Store::~Store() = default;

void Store::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errmsg(db_.get());
        sqlite3_free(message);
        throw StoreError(text, rc);
    }
}

void Store::set_busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_.get(), milliseconds); }

bool Store::read_only() const { return sqlite3_db_readonly(db_.get(), "main") == 1; }

// IMMEDIATE takes the write lock when the transaction begins, so a busy book fails here, before
// any cell is written.
void Store::begin() { exec("BEGIN IMMEDIATE"); }
void Store::commit() { exec("COMMIT"); }

void Store::rollback() {
    // ROLLBACK with no transaction open is itself an error, so it runs only inside one.
    if (!sqlite3_get_autocommit(db_.get())) exec("ROLLBACK");
}

int Store::last_row(int column) {
    Statement::Use q = lastRow_->start();
    q.bind(1, column);
    // A column never written has no row here and yields 0, so its first append goes to row 1.
    return q.step() ? static_cast<int>(q.integer(0)) : 0;
}

void Store::raise_last_row(int column, int row) {
    raiseLastRow_->start().bind(1, column).bind(2, row).run();
}

// An empty text deletes the row, so get() answers a cleared cell and a never-written one alike
// with an empty string.
void Store::set(CellRef cell, std::string_view text) {
    if (text.empty()) {
        clear_->start().bind(1, cell.row).bind(2, cell.column).run();
    } else {
        put_->start()
            .bind(1, cell.row)
            .bind(2, cell.column)
            .bind(3, text)
            .bind(4, is_number_text(text) ? 1 : 0)
            .run();
    }
    // This also runs for a clear, and the upsert keeps the maximum: with last_row 7, setting row 3
    // leaves 7 and setting row 9 makes it 9. Row 7 cleared stays the last row, so the next append
    // goes to row 8.
    raise_last_row(cell.column, cell.row);
}

std::optional<CellRef> Store::append(int column, std::string_view text) {
    const int row = last_row(column) + 1;
    // Past kMaxRow nothing is written and the caller gets no cell.
    if (row > kMaxRow) return std::nullopt;
    const CellRef cell{row, column};
    set(cell, text);
    return cell;
}

std::string Store::get(CellRef cell) {
    Statement::Use q = select_->start();
    q.bind(1, cell.row).bind(2, cell.column);
    return q.step() ? q.bytes(0) : std::string();
}

// LIMIT 1 ends the scan at the first match; the Use resets the statement when it goes.
bool Store::has_formula_texts() { return anyFormula_->start().step(); }

void Store::for_each(const std::function<void(CellRef, const std::string&, bool isNumber)>& visit) {
    // Rows come in row-major order: every column of row 1, then row 2.
    Statement::Use q = all_->start();
    while (q.step()) {
        visit(CellRef{static_cast<int>(q.integer(0)), static_cast<int>(q.integer(1))}, q.bytes(2),
              q.integer(3) != 0);
    }
}

}  // namespace orinsheet
