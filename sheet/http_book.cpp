/*
 * Gives the page read-only access to the book's SQLite file. parse_range and format_range turn
 * text like A1:D20 into a CellRange and back. BookReader opens one read-only connection, prepares
 * its statements once and reuses them for every read. BookReaders keeps up to eight idle readers
 * that take() hands out as leases, and the lease's deleter puts each one back. A Reading guard
 * resets a statement before and after each use, so no read transaction stays open between
 * requests, and SQLite failures surface as StoreError.
 */
#include "sheet/http_book.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "sheet/store.h"

namespace orinsheet {

// A single cell such as B7 yields B7:B7, and corners given in any order are put in order by row
// and column separately, so D20:A1 and A20:D1 both give A1:D20.
std::optional<CellRange> parse_range(std::string_view text, std::string& problem) {
    const std::size_t colon = text.find(':');
    const std::string_view a = text.substr(0, colon);
    const std::string_view b = colon == std::string_view::npos ? a : text.substr(colon + 1);
    const std::optional<CellRef> first = parse_cell_name(a);
    const std::optional<CellRef> last = parse_cell_name(b);
    if (text.empty()) {
        problem = "no range given; write it as A1:D20";
        return std::nullopt;
    }
    if (!first || !last) {
        // Only the first 40 characters are echoed back.
        problem = "bad range \"" + std::string(text.substr(0, 40)) +
                  "\"; write it as A1:D20 (columns A to XFD, rows 1 to 1048576)";
        return std::nullopt;
    }
    CellRange range;
    range.first = {std::min(first->row, last->row), std::min(first->column, last->column)};
    range.last = {std::max(first->row, last->row), std::max(first->column, last->column)};
    return range;
}

std::string format_range(const CellRange& range) {
    return format_cell_name(range.first) + ":" + format_cell_name(range.last);
}

BookReader::BookReader(const std::string& path) {
    // On failure SQLite may still hand back a handle, which is closed before throwing; a null
    // handle means none could be allocated.
    const int opened = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    if (opened != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path + ": " + message);
    }
    // A read waits up to two seconds for a lock held by a writer before failing as busy.
    sqlite3_busy_timeout(db_, 2000);
    try {
        // If any statement fails to prepare, close finalizes the ones already made before the
        // error goes on.
        range_ = prepare(
            "SELECT row, col, text, is_number FROM cells WHERE row BETWEEN ?1 AND ?2 AND col "
            "BETWEEN ?3 AND ?4 ORDER BY row, col");
        columnFrom_ = prepare(
            "SELECT row, CAST(text AS TEXT) FROM cells WHERE row >= ?2 AND col = ?1 AND "
            "is_number = 1 ORDER BY row LIMIT ?3");
        // Descending order makes LIMIT take the bottom rows; column_numbers reverses them.
        columnLast_ = prepare(
            "SELECT row, CAST(text AS TEXT) FROM cells WHERE col = ?1 AND is_number = 1 "
            "ORDER BY row DESC LIMIT ?3");
        lastRow_ = prepare("SELECT max(row) FROM cells");
        lastColumn_ = prepare("SELECT max(col) FROM columns");
        count_ = prepare("SELECT count(*) FROM cells");
    } catch (...) {
        close();
        throw;
    }
}

BookReader::~BookReader() { close(); }

// Finalizing and closing both accept null, so close also works on a reader whose preparing stopped
// part way.
void BookReader::close() {
    for (sqlite3_stmt** s :
         {&range_, &columnFrom_, &columnLast_, &lastRow_, &lastColumn_, &count_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

// Throws through fail on error, so the constructor never receives a null statement.
sqlite3_stmt* BookReader::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        fail("cannot read the book");
    }
    return stmt;
}

// The message comes from this connection's latest error, so this must run right after the failing
// call.
void BookReader::fail(const char* what) {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

namespace {

// Resets the statement when the read ends, so that no read transaction stays open.
class Reading {
public:
    // Clearing the bindings keeps parameters from the previous use out of this one.
    explicit Reading(sqlite3_stmt* stmt) : stmt_(stmt) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    ~Reading() { sqlite3_reset(stmt_); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    sqlite3_stmt* operator->() const { return stmt_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

// The text is read as bytes, so embedded zero bytes are kept; a null pointer gives an empty
// string.
std::string column_bytes(sqlite3_stmt* stmt, int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    return data == nullptr
               ? std::string()
               : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

// Only stored cells come back, ordered by row and then column; any end other than SQLITE_DONE
// throws.
std::vector<BookCell> BookReader::cells(const CellRange& range) {
    Reading q(range_);
    sqlite3_bind_int(q.get(), 1, range.first.row);
    sqlite3_bind_int(q.get(), 2, range.last.row);
    sqlite3_bind_int(q.get(), 3, range.first.column);
    sqlite3_bind_int(q.get(), 4, range.last.column);
    std::vector<BookCell> result;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        result.push_back({{sqlite3_column_int(q.get(), 0), sqlite3_column_int(q.get(), 1)},
                          column_bytes(q.get(), 2),
                          sqlite3_column_int(q.get(), 3) != 0});
    }
    if (rc != SQLITE_DONE) fail("cannot read cells");
    return result;
}

std::vector<ColumnPoint> BookReader::column_numbers(int column, int fromRow, std::size_t limit,
                                                    bool last) {
    // fromRow plays no part in the columnLast_ query; limit 3 over rows 2, 5, 9 and 12 reads 12,
    // 9, 5 and is reversed to 5, 9, 12.
    Reading q(last ? columnLast_ : columnFrom_);
    sqlite3_bind_int(q.get(), 1, column);
    sqlite3_bind_int(q.get(), 2, fromRow);
    sqlite3_bind_int64(q.get(), 3, static_cast<sqlite3_int64>(limit));
    std::vector<ColumnPoint> result;
    int rc;
    while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
        // A null text reads as 0.
        result.push_back({sqlite3_column_int(q.get(), 0), text ? std::strtod(text, nullptr) : 0});
    }
    if (rc != SQLITE_DONE) fail("cannot read a column");
    if (last) std::reverse(result.begin(), result.end());
    return result;
}

CellRef BookReader::used_corner() {
    CellRef corner{0, 0};
    {
        // The block ends the first Reading, resetting its statement before the column query runs.
        Reading q(lastRow_);
        if (sqlite3_step(q.get()) == SQLITE_ROW) corner.row = sqlite3_column_int(q.get(), 0);
    }
    // max(row) of an empty table is NULL and reads as 0, so an empty book gives {0, 0} without
    // asking for columns.
    if (corner.row == 0) return {0, 0};
    Reading q(lastColumn_);
    if (sqlite3_step(q.get()) == SQLITE_ROW) corner.column = sqlite3_column_int(q.get(), 0);
    return corner;
}

long long BookReader::cell_count() {
    Reading q(count_);
    // count(*) always yields one row, so anything else is a failure.
    if (sqlite3_step(q.get()) != SQLITE_ROW) fail("cannot count cells");
    return sqlite3_column_int64(q.get(), 0);
}

void BookReaders::Return::operator()(BookReader* reader) const {
    // Ownership is taken first, so the reader is deleted when eight are already idle.
    std::unique_ptr<BookReader> owned(reader);
    std::lock_guard<std::mutex> lock(owner->mutex_);
    if (owner->idle_.size() < 8) owner->idle_.push_back(std::move(owned));
}

BookReaders::Lease BookReaders::take() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            // The most recently returned reader is reused; a new one is opened outside the lock,
            // so a slow open does not hold up other requests, and an open failure throws to the
            // caller.
            BookReader* reader = idle_.back().release();
            idle_.pop_back();
            return Lease(reader, Return{this});
        }
    }
    return Lease(new BookReader(path_), Return{this});
}

}  // namespace orinsheet
