// One server per book: the server holds an exclusive lock on a file of its own beside the book
// (BOOK.lock) for as long as it runs. It is not SQLite's lock, so get, export and any other
// SQLite program keep reading and writing the book meanwhile.
#ifndef ORINSHEET_BOOK_LOCK_H
#define ORINSHEET_BOOK_LOCK_H

#include <string>

namespace orinsheet {

// Why the server cannot write the book or its folder (read-only, not writable, missing folder),
// or an empty text when it can. A file or folder without any write permission counts as
// read-only even for a user who could write it anyway.
std::string check_writable(const std::string& book);

class BookLock {
public:
    // Takes the lock; error() tells why when it could not (another server holds it, or the
    // lock file cannot be made).
    explicit BookLock(const std::string& book);
    // Releases the lock. The file stays: removing it would let a server that is just opening it
    // lock a file that no longer has that name.
    ~BookLock();
    BookLock(const BookLock&) = delete;
    BookLock& operator=(const BookLock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

}  // namespace orinsheet

#endif
