// SQLite as orinsheet uses it, one way for the server's Store and the page's BookReader alike:
// how a book is opened, how long a connection waits for another's lock, and prepared
// statements. Failures throw StoreError, which the Store's callers catch.
#ifndef ORINSHEET_SQLITE_BOOK_H
#define ORINSHEET_SQLITE_BOOK_H

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orinsheet {

// Any failure of the database, with SQLite's message and its (extended) result code.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& what, int code = 0)
        : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    // True when another connection holds a lock that this one needs (SQLITE_BUSY or
    // SQLITE_LOCKED): trying again later may succeed.
    bool busy() const;

private:
    int code_;
};

// How long a connection waits for another's lock before a statement fails as busy. The book is
// in WAL mode, so readers and the one writer do not wait for each other; a lock is met only
// while a checkpoint restarts the log, a crashed writer's log is recovered, or another program
// writes (a commit's sync takes milliseconds, the recovery of a large log seconds). Longer than
// that, the holder keeps the book locked on purpose (an exclusive transaction, a VACUUM), and
// the caller is told rather than kept waiting. The server waits far less while it serves (its
// writes wait in memory instead): see serve().
constexpr int kBusyTimeoutMs = 5000;

struct DatabaseCloser {
    void operator()(sqlite3* db) const;
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// Opens `path` with SQLite's open `flags`, extended result codes on and the busy timeout set.
// Throws StoreError "cannot open PATH: why".
Database open_database(const std::string& path, int flags);

// Throws StoreError "WHAT: SQLite's message", with the connection's last result code.
[[noreturn]] void fail(sqlite3* db, const char* what);

// A prepared statement. Each use starts with start() and ends when the Use goes, also on a
// throw: the statement is reset then, so that no read transaction stays open between uses.
class Statement {
public:
    // Throws StoreError "`failure`: why" when SQLite cannot prepare `sql`.
    Statement(sqlite3* db, const char* sql, const char* failure = "cannot prepare a statement");
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    class Use {
    public:
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Use& bind(int index, long long value);
        // Texts are kept as blobs: they are the sender's bytes (often Shift-JIS), not UTF-8.
        Use& bind(int index, std::string_view bytes);
        // True while a row is there to read; a failure throws "`failure`: why".
        bool step();
        void run();
        long long integer(int column);
        std::string bytes(int column);

    private:
        friend class Statement;
        Use(Statement& statement, const char* failure);
        Statement& statement_;
        const char* failure_;
    };
    // Clears the bindings; `failure` names what a failed step could not do.
    Use start(const char* failure = "cannot run a statement");

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace orinsheet

#endif
