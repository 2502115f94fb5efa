/*
 * Reads cells, a column's numbers, the used corner and the cell count from a book opened
 * read-only, each through a statement prepared once in the constructor and reused on every call.
 * BookReaders keeps these connections for reuse. take hands out an idle reader or opens a new one,
 * and the Lease's deleter gives it back when the lease ends. The BookReaders must therefore
 * outlive every lease it gave out.
 */
#include "sheet/page_book.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "sheet/store.h"

namespace orinsheet {

namespace {

constexpr const char* kCannotRead = "cannot read the book";

}  // namespace

// A throw leaves no cleanup here: the statements made so far are finalized, then the book closed.
BookReader::BookReader(const std::string& path)
    : db_(open_database(path, SQLITE_OPEN_READONLY)),
      range_(db_.get(),
             "SELECT row, col, text, is_number FROM cells WHERE row BETWEEN ?1 AND ?2 AND col "
             "BETWEEN ?3 AND ?4 ORDER BY row, col",
             kCannotRead),
      columnFrom_(db_.get(),
                  "SELECT row, CAST(text AS TEXT) FROM cells WHERE row >= ?2 AND col = ?1 AND "
                  "is_number = 1 ORDER BY row LIMIT ?3",
                  kCannotRead),
      columnLast_(db_.get(),
                  "SELECT row, CAST(text AS TEXT) FROM cells WHERE col = ?1 AND is_number = 1 "
                  "ORDER BY row DESC LIMIT ?3",
                  kCannotRead),
      lastRow_(db_.get(), "SELECT max(row) FROM cells", kCannotRead),
      lastColumn_(db_.get(), "SELECT max(col) FROM columns", kCannotRead),
      count_(db_.get(), "SELECT count(*) FROM cells", kCannotRead) {}

BookReader::~BookReader() = default;

std::vector<BookCell> BookReader::cells(const CellRange& range) {
    Statement::Use q = range_.start("cannot read cells");
    // The four placeholders frame the range inclusively, and the SQL's ORDER BY gives the
    // row-by-row order.
    q.bind(1, range.first.row).bind(2, range.last.row);
    q.bind(3, range.first.column).bind(4, range.last.column);
    std::vector<BookCell> result;
    while (q.step()) {
        result.push_back({{static_cast<int>(q.integer(0)), static_cast<int>(q.integer(1))},
                          q.bytes(2),
                          q.integer(3) != 0});
    }
    return result;
}

std::vector<ColumnPoint> BookReader::column_numbers(int column, int fromRow, std::size_t limit,
                                                    bool last) {
    // columnLast_ never reads ?2, so fromRow has no effect when `last` is set. That statement
    // reads the highest rows first: with limit 3 and numbers in rows 2, 5, 9 and 12 it yields 12,
    // 9, 5, and the reverse below turns that into 5, 9, 12.
    Statement::Use q = (last ? columnLast_ : columnFrom_).start("cannot read a column");
    q.bind(1, column).bind(2, fromRow).bind(3, static_cast<long long>(limit));
    std::vector<ColumnPoint> result;
    while (q.step()) {
        result.push_back(
            {static_cast<int>(q.integer(0)), std::strtod(q.bytes(1).c_str(), nullptr)});
    }
    if (last) std::reverse(result.begin(), result.end());
    return result;
}

CellRef BookReader::used_corner() {
    CellRef corner{0, 0};
    // This statement's Use ends with the if, before lastColumn_ is started.
    if (Statement::Use q = lastRow_.start(kCannotRead); q.step()) {
        corner.row = static_cast<int>(q.integer(0));
    }
    // A row of 0 means the book has no cells, so the columns table is not read.
    if (corner.row == 0) return {0, 0};
    Statement::Use q = lastColumn_.start(kCannotRead);
    if (q.step()) corner.column = static_cast<int>(q.integer(0));
    return corner;
}

long long BookReader::cell_count() {
    Statement::Use q = count_.start("cannot count cells");
    // count(*) always yields one row, so getting none is handled as a read failure.
    if (!q.step()) fail(db_.get(), "cannot count cells");
    return q.integer(0);
}

void BookReaders::Return::operator()(BookReader* reader) const {
    // Ownership is taken first, so a reader that is not kept is closed here, whether the pool is
    // full or the push throws.
    std::unique_ptr<BookReader> owned(reader);
    std::lock_guard<std::mutex> lock(owner->mutex_);
    // At most eight readers stay idle, and any further one is closed.
    if (owner->idle_.size() < 8) owner->idle_.push_back(std::move(owned));
}

BookReaders::Lease BookReaders::take() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            BookReader* reader = idle_.back().release();
            idle_.pop_back();
            return Lease(reader, Return{this});
        }
    }
    // A new connection is opened outside the lock, so a slow open never holds up other threads
    // taking or returning readers. If the constructor throws, no lease exists.
    return Lease(new BookReader(path_), Return{this});
}

}  // namespace orinsheet
