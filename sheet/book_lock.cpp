/*
 * Checks that a book and its folder can be written, and keeps one server per book through an
 * exclusive flock on a .lock file beside the book's resolved path. The constructor opens or
 * creates that file, tries the lock without waiting and, on success, writes its process number
 * into it; otherwise it leaves the reason in error_. The lock lasts while fd_ stays open.
 */
#include "sheet/book_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/files/file_path.h"

namespace orinsheet {

namespace {

using orinfiles::base_of;
using orinfiles::folder_of;

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// "" when the file or folder may be written, else why not.
std::string writable(const std::string& path, const struct stat& info) {
    if (access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "no write permission";
    return "";
}

}  // namespace

std::string check_writable(const std::string& book) {
    const std::string folder = folder_of(book);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "cannot serve " + book + ": its folder " + folder + " does not exist";
    }
    if (const std::string why = writable(folder, info); !why.empty()) {
        return "cannot serve " + book + ": its folder " + folder + " is read-only (" + why +
               "); the server writes the book and its -wal, -shm and .lock files there";
    }
    // A book that does not exist yet passes: only an existing file is checked.
    if (stat(book.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return "cannot serve " + book + ": it is a folder";
        if (const std::string why = writable(book, info); !why.empty()) {
            return "cannot serve " + book + ": the book is read-only (" + why + ")";
        }
    }
    return "";
}

BookLock::BookLock(const std::string& book) {
    // Beside the file itself, so that every name of the same book finds the same lock.
    std::string resolved = real_path(book);
    // A book not created yet has no real path, so its folder is resolved and the base name added;
    // an unresolvable folder is used as written.
    if (resolved.empty()) {
        const std::string folder = real_path(folder_of(book));
        resolved = (folder.empty() ? folder_of(book) : folder) + "/" + base_of(book);
    }
    path_ = resolved + ".lock";
    // No O_TRUNC: opening must not wipe the process number that the current holder wrote.
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = "cannot serve " + book + ": cannot open its lock file " + path_ + ": " +
                 std::strerror(errno);
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why == EWOULDBLOCK) {
            // The holder writes its process number into the file once it has the lock.
            char text[32] = {};
            const ssize_t n = pread(fd, text, sizeof text - 1, 0);
            // pread reads at most 31 bytes, so the text stays NUL-terminated; an empty or failed
            // read gives pid 0 and a message that names no process.
            const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
            error_ = "cannot serve " + book + ": another orinsheet serves it" +
                     (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                     "; one server per book";
        } else {
            error_ = "cannot serve " + book + ": cannot lock " + path_ + ": " + std::strerror(why);
        }
        close(fd);
        return;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // Emptying first keeps a shorter number from leaving digits of an older one; a failed write
    // only costs the process number in other servers' messages.
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
}

BookLock::~BookLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace orinsheet
