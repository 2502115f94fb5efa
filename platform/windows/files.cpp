// Files named by library paths, on Windows: backslash paths are already native.
#include <fcntl.h>
#include <io.h>

#include "orinlink/win32.h"
#include "platform/os.h"

namespace orlk::os {

std::string native_path(std::string_view path) { return std::string(path); }

std::FILE* open_file(std::string_view path, const char* mode) {
    return std::fopen(native_path(path).c_str(), mode);
}

std::FILE* create_new_file(std::string_view dst) {
    // msvcrt's fopen knows no "x" mode; CREATE_NEW gives the same all-or-nothing creation.
    HANDLE handle = CreateFileA(native_path(dst).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

bool copy_new_file(std::string_view src, std::string_view dst) {
    return CopyFileA(native_path(src).c_str(), native_path(dst).c_str(), TRUE) != 0;
}

bool delete_file(std::string_view path) { return DeleteFileA(native_path(path).c_str()) != 0; }

bool file_exists(std::string_view path) {
    return GetFileAttributesA(native_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace orlk::os
