// Another program's connection to an orinsheet book that holds its write lock (BEGIN EXCLUSIVE)
// until release() commits; with `withOwnCell` it also writes a cell of its own (Z9 = "other").
#ifndef ORINLINK_TESTS_SUPPORT_BOOK_LOCK_HOLDER_H
#define ORINLINK_TESTS_SUPPORT_BOOK_LOCK_HOLDER_H

#include <sqlite3.h>

#include <string>

class BookLockHolder {
public:
    explicit BookLockHolder(const std::string& book, bool withOwnCell = false) {
        if (sqlite3_open_v2(book.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            return;
        }
        sqlite3_busy_timeout(db_, 5000);
        held_ = exec("BEGIN EXCLUSIVE") &&
                (!withOwnCell || exec("INSERT OR REPLACE INTO cells(row, col, text, is_number) "
                                      "VALUES(9, 26, CAST('other' AS BLOB), 0)"));
    }
    ~BookLockHolder() {
        release();
        sqlite3_close(db_);
    }
    BookLockHolder(const BookLockHolder&) = delete;
    BookLockHolder& operator=(const BookLockHolder&) = delete;
    bool held() const { return held_; }
    bool release() {
        if (!held_) return false;
        held_ = false;
        return exec("COMMIT");
    }

private:
    bool exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

#endif  // ORINLINK_TESTS_SUPPORT_BOOK_LOCK_HOLDER_H
