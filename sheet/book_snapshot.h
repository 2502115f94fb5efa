// A copy of the book taken in one short read, for work that reads it for long (exports): a
// reader that holds the book for the whole of an export keeps SQLite from reusing its
// write-ahead log, which then grows with every datagram stored meanwhile.
#ifndef ORINSHEET_BOOK_SNAPSHOT_H
#define ORINSHEET_BOOK_SNAPSHOT_H

#include <string>

namespace orinsheet {

// Copies the book at `book` into a new database at `copy`, page by page in one read
// transaction. Gives the empty text, or what went wrong.
std::string snapshot_book(const std::string& book, const std::string& copy);

}  // namespace orinsheet

#endif  // ORINSHEET_BOOK_SNAPSHOT_H
