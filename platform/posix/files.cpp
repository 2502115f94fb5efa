// Files named by library paths, on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "platform/os.h"

namespace orlk::os {

std::string native_path(std::string_view path) {
    std::string native(path);
    // Only the separators change: "dir\model.xv3" opens as "dir/model.xv3", and a path without
    // backslashes passes through as it is.
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::FILE* open_file(std::string_view path, const char* mode) {
    return std::fopen(native_path(path).c_str(), mode);
}

std::FILE* open_regular_file(std::string_view path) {
    const std::string native = native_path(path);
    struct stat info;
    // stat follows links, so a link to a regular file passes, while a directory, FIFO or device is
    // refused before any open that could wait.
    if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    // O_NONBLOCK: should the name be swapped for a FIFO after the check, the open returns at once
    // instead of waiting for a writer, and the check of the opened file refuses it.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    // The descriptor is checked again because the name may have changed between stat and open;
    // clearing O_NONBLOCK lets later reads through the FILE wait for data as usual.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor open, so it is closed here; after a successful one,
    // fclose closes it.
    if (file == nullptr) ::close(fd);
    return file;
}

std::FILE* create_new_file(std::string_view dst) {
    // O_EXCL makes the create fail when anything holds the name, a dangling link included, so an
    // existing file is never overwritten; the umask may narrow 0644 further.
    const int fd = ::open(native_path(dst).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}

bool delete_file(std::string_view path) { return ::unlink(native_path(path).c_str()) == 0; }

bool file_exists(std::string_view path) {
    struct stat info;
    return ::stat(native_path(path).c_str(), &info) == 0;
}

bool name_taken(std::string_view path) {
    struct stat info;
    // lstat does not follow links, so a dangling link counts as taken here while file_exists,
    // using stat, reports it absent.
    return ::lstat(native_path(path).c_str(), &info) == 0;
}

bool disk_space(std::string_view directory, DiskSpace& space) {
    std::string native = native_path(directory);
    // An empty directory means the current one.
    if (native.empty()) native = ".";
    struct statvfs info;
    // Both sizes are counted in f_frsize units and multiplied in 64 bits; a zero unit is reported
    // as unknown.
    if (::statvfs(native.c_str(), &info) != 0 || info.f_frsize == 0) return false;
    space.total = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    space.available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

}  // namespace orlk::os
