// Files named by library paths, on Windows: backslash paths are already native.
#include <fcntl.h>
#include <io.h>

#include "orinlink/win32.h"
#include "platform/os.h"

namespace orlk::os {

namespace {

// A C stream over a handle of ours; the handle is closed when no stream can be made.
std::FILE* stream_of(HANDLE handle, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (file == nullptr) _close(fd);
    return file;
}

}  // namespace

std::string native_path(std::string_view path) { return std::string(path); }

std::FILE* open_file(std::string_view path, const char* mode) {
    return std::fopen(native_path(path).c_str(), mode);
}

std::FILE* open_regular_file(std::string_view path) {
    const std::string native = native_path(path);
    const DWORD attributes = GetFileAttributesA(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return nullptr;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened; a device or pipe name
    // opens without waiting and is refused by its type.
    HANDLE handle = CreateFileA(native.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    return stream_of(handle, _O_RDONLY | _O_BINARY, "rb");
}

std::FILE* create_new_file(std::string_view dst) {
    // msvcrt's fopen knows no "x" mode; CREATE_NEW gives the same all-or-nothing creation, and
    // FILE_ATTRIBUTE_NORMAL a file that can be deleted again.
    HANDLE handle = CreateFileA(native_path(dst).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return stream_of(handle, _O_WRONLY | _O_BINARY, "wb");
}

bool delete_file(std::string_view path) { return DeleteFileA(native_path(path).c_str()) != 0; }

bool file_exists(std::string_view path) {
    return GetFileAttributesA(native_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool name_taken(std::string_view path) { return file_exists(path); }

bool disk_space(std::string_view directory, DiskSpace& space) {
    std::string native = native_path(directory);
    if (native.empty()) native = ".\\";
    ULARGE_INTEGER available, total, totalFree;
    if (!GetDiskFreeSpaceExA(native.c_str(), &available, &total, &totalFree)) return false;
    space.total = total.QuadPart;
    space.available = available.QuadPart;
    return true;
}

}  // namespace orlk::os
