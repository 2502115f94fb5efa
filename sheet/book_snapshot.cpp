// The book copied with SQLite's online backup.
#include "sheet/book_snapshot.h"

#include <sqlite3.h>

#include <memory>

#include "sheet/sqlite_book.h"

namespace orinsheet {

namespace {

// A writer's commit takes the lock for a moment: the copy waits for it, as readers do.
std::string open(const std::string& path, int flags, Database& db) {
    try {
        db = open_database(path, flags);
    } catch (const StoreError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

std::string snapshot_book(const std::string& book, const std::string& copy) {
    Database from;
    Database to;
    std::string problem = open(book, SQLITE_OPEN_READONLY, from);
    if (problem.empty()) problem = open(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, to);
    if (!problem.empty()) return problem;
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (backup == nullptr) return std::string("cannot copy the book: ") + sqlite3_errmsg(to.get());
    // Every page in one step, so that the copy is one state of the book.
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        return std::string("cannot copy the book: ") +
               sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished);
    }
    return {};
}

}  // namespace orinsheet
