#include "sheet/store.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>

namespace orinsheet {

bool StoreError::busy() const {
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool is_number_text(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != n) return false;
    // The grammar above is what strtod reads in the C locale; only the size can still fail it.
    return std::isfinite(std::strtod(std::string(text).c_str(), nullptr));
}

// A prepared statement, reset and cleared of bindings before every use.
class Store::Statement {
public:
    Statement(Store& store, const char* sql) : store_(store) {
        if (sqlite3_prepare_v2(store.db_.get(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            store.fail("cannot prepare a statement");
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& start() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return *this;
    }
    Statement& bind(int index, long long value) {
        check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bind(int index, std::string_view bytes) {
        // Texts are kept as blobs: they are the sender's bytes (often Shift-JIS), not UTF-8.
        check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(),
                                static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is there to read.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        store_.fail("cannot run a statement");
    }
    void run() {
        while (step()) {
        }
    }
    // Ends a read early, so that no read transaction stays open between batches.
    void finish() { sqlite3_reset(stmt_); }
    long long integer(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string bytes(int column) {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data == nullptr
                   ? std::string()
                   : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) store_.fail("cannot bind a value");
    }
    Store& store_;
    sqlite3_stmt* stmt_ = nullptr;
};

void Store::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

// A throw leaves no cleanup here: the members made so far are destroyed, statements first.
Store::Store(const std::string& path, Mode mode) {
    const int flags =
        mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    db_.reset(db);  // a failed open may still have made a handle, which must be closed
    if (opened != SQLITE_OK) {
        throw StoreError("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"),
                         db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
    }
    sqlite3_extended_result_codes(db, 1);
    // SQLite opens a file that it may not write for reading only, without a word; a writer must
    // know at once.
    if (mode == Mode::ReadWrite && read_only()) {
        throw StoreError("cannot write " + path + ": the book is read-only", SQLITE_READONLY);
    }
    sqlite3_busy_timeout(db_.get(), 5000);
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
            *this, "INSERT OR REPLACE INTO cells(row, col, text, is_number) VALUES(?,?,?,?)");
        clear_ = std::make_unique<Statement>(*this, "DELETE FROM cells WHERE row=? AND col=?");
        raiseLastRow_ = std::make_unique<Statement>(
            *this,
            "INSERT INTO columns(col, last_row) VALUES(?1, ?2) ON CONFLICT(col) DO UPDATE "
            "SET last_row=max(last_row, ?2)");
    }
    select_ = std::make_unique<Statement>(*this, "SELECT text FROM cells WHERE row=? AND col=?");
    lastRow_ = std::make_unique<Statement>(*this, "SELECT last_row FROM columns WHERE col=?");
    all_ = std::make_unique<Statement>(
        *this, "SELECT row, col, text, is_number FROM cells ORDER BY row, col");
    anyFormula_ = std::make_unique<Statement>(
        *this, "SELECT 1 FROM cells WHERE substr(text, 1, 1) = x'3d' LIMIT 1");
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

void Store::fail(const char* what) {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_.get()),
                     sqlite3_extended_errcode(db_.get()));
}

void Store::set_busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_.get(), milliseconds); }

bool Store::read_only() const { return sqlite3_db_readonly(db_.get(), "main") == 1; }

void Store::begin() { exec("BEGIN IMMEDIATE"); }
void Store::commit() { exec("COMMIT"); }

void Store::rollback() {
    if (!sqlite3_get_autocommit(db_.get())) exec("ROLLBACK");
}

int Store::last_row(int column) {
    Statement& q = lastRow_->start().bind(1, column);
    const int row = q.step() ? static_cast<int>(q.integer(0)) : 0;
    q.finish();
    return row;
}

void Store::raise_last_row(int column, int row) {
    raiseLastRow_->start().bind(1, column).bind(2, row).run();
}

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
    raise_last_row(cell.column, cell.row);
}

std::optional<CellRef> Store::append(int column, std::string_view text) {
    const int row = last_row(column) + 1;
    if (row > kMaxRow) return std::nullopt;
    const CellRef cell{row, column};
    set(cell, text);
    return cell;
}

std::string Store::get(CellRef cell) {
    Statement& q = select_->start().bind(1, cell.row).bind(2, cell.column);
    std::string text = q.step() ? q.bytes(0) : std::string();
    q.finish();
    return text;
}

bool Store::has_formula_texts() {
    Statement& q = anyFormula_->start();
    const bool any = q.step();
    q.finish();
    return any;
}

void Store::for_each(const std::function<void(CellRef, const std::string&, bool isNumber)>& visit) {
    Statement& q = all_->start();
    while (q.step()) {
        visit(CellRef{static_cast<int>(q.integer(0)), static_cast<int>(q.integer(1))}, q.bytes(2),
              q.integer(3) != 0);
    }
}

}  // namespace orinsheet
