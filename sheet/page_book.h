// The page's view of the book: its own read-only SQLite connections, which read while the
// server writes (the book is in WAL mode), so that no browser ever holds up a datagram.
#ifndef ORINSHEET_PAGE_BOOK_H
#define ORINSHEET_PAGE_BOOK_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/cell_name.h"
#include "sheet/cell_range.h"
#include "sheet/sqlite_book.h"

namespace orinsheet {

struct BookCell {
    CellRef cell;
    std::string text;  // the sender's bytes
    bool isNumber = false;
};

struct ColumnPoint {
    int row = 0;
    double value = 0;
};

// One read-only connection. Every call reads one consistent snapshot of the book.
class BookReader {
public:
    explicit BookReader(const std::string& path);  // throws StoreError
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    // The non-empty cells of the range, row by row.
    std::vector<BookCell> cells(const CellRange& range);
    // The numbers of a column (texts skipped), in row order: from `fromRow` on, at most `limit`
    // of them; or, when `last` is set, the last `limit` numbers of the column.
    std::vector<ColumnPoint> column_numbers(int column, int fromRow, std::size_t limit, bool last);
    // The last row that holds a cell and the last column ever written; 0 when empty.
    CellRef used_corner();
    long long cell_count();

private:
    // Declared before the statements, so that it closes after they are finalized.
    Database db_;
    Statement range_, columnFrom_, columnLast_, lastRow_, lastColumn_, count_;
};

// Readers kept for reuse by the HTTP threads; each thread takes one while it answers.
class BookReaders {
public:
    explicit BookReaders(std::string path) : path_(std::move(path)) {}
    struct Return {
        BookReaders* owner;
        void operator()(BookReader* reader) const;
    };
    using Lease = std::unique_ptr<BookReader, Return>;
    Lease take();  // throws StoreError
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<BookReader>> idle_;
};

}  // namespace orinsheet

#endif
