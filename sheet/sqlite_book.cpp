/*
 * Thin wrappers over SQLite's C API: opening a connection with extended result codes and a busy
 * timeout, turning each failure into a StoreError that carries the connection's extended code, and
 * a prepared statement whose Use binds values, steps and reads columns. A caller calls start(),
 * chains bind() calls, then runs step() in a loop or run(), reading columns between steps.
 */
#include "sheet/sqlite_book.h"

#include <sqlite3.h>

namespace orinsheet {

bool StoreError::busy() const {
    // Extended codes keep the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT, for one,
    // counts as busy.
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void DatabaseCloser::operator()(sqlite3* db) const { sqlite3_close(db); }

Database open_database(const std::string& path, int flags) {
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    Database db(handle);  // a failed open may still have made a handle, which must be closed
    if (opened != SQLITE_OK) {
        throw StoreError(
            "cannot open " + path + ": " + (handle ? sqlite3_errmsg(handle) : "out of memory"),
            handle ? sqlite3_extended_errcode(handle) : SQLITE_NOMEM);
    }
    // With extended codes on, fail() and StoreError carry codes such as SQLITE_BUSY_SNAPSHOT
    // rather than only the primary one.
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    return db;
}

void fail(sqlite3* db, const char* what) {
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

Statement::Statement(sqlite3* db, const char* sql, const char* failure) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, failure);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Use Statement::start(const char* failure) {
    // Clearing the bindings keeps a value from the previous use out of a parameter that this use
    // leaves unbound.
    sqlite3_clear_bindings(stmt_);
    return Use(*this, failure);
}

Statement::Use::Use(Statement& statement, const char* failure)
    : statement_(statement), failure_(failure) {}

// Resetting ends the statement's read transaction and readies it for the next start().
Statement::Use::~Use() { sqlite3_reset(statement_.stmt_); }

Statement::Use& Statement::Use::bind(int index, long long value) {
    if (sqlite3_bind_int64(statement_.stmt_, index, value) != SQLITE_OK) {
        fail(statement_.db_, "cannot bind a value");
    }
    return *this;
}

Statement::Use& Statement::Use::bind(int index, std::string_view bytes) {
    // A null pointer would bind SQL NULL, which the NOT NULL text column rejects; "" binds a
    // zero-length blob instead. SQLITE_TRANSIENT makes SQLite copy the bytes before this returns.
    if (sqlite3_bind_blob(statement_.stmt_, index, bytes.empty() ? "" : bytes.data(),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(statement_.db_, "cannot bind a value");
    }
    return *this;
}

bool Statement::Use::step() {
    const int rc = sqlite3_step(statement_.stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(statement_.db_, failure_);
}

void Statement::Use::run() {
    while (step()) {
    }
}

long long Statement::Use::integer(int column) {
    return sqlite3_column_int64(statement_.stmt_, column);
}

std::string Statement::Use::bytes(int column) {
    // SQLite returns a null pointer for a zero-length blob, which yields an empty string here.
    const void* data = sqlite3_column_blob(statement_.stmt_, column);
    const int size = sqlite3_column_bytes(statement_.stmt_, column);
    return data == nullptr
               ? std::string()
               : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace orinsheet
