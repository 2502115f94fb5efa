// Files named by library paths, on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os.h"

namespace orlk::os {

std::string native_path(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::FILE* open_file(std::string_view path, const char* mode) {
    return std::fopen(native_path(path).c_str(), mode);
}

std::FILE* create_new_file(std::string_view dst) {
    const int fd = ::open(native_path(dst).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}

bool copy_new_file(std::string_view src, std::string_view dst) {
    std::FILE* in = open_file(src, "rb");
    if (in == nullptr) return false;
    std::FILE* out = create_new_file(dst);
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (std::fwrite(buffer, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) delete_file(dst);
    return ok;
}

bool delete_file(std::string_view path) { return ::unlink(native_path(path).c_str()) == 0; }

bool file_exists(std::string_view path) {
    struct stat info;
    return ::stat(native_path(path).c_str(), &info) == 0;
}

}  // namespace orlk::os
