// What the library asks of the operating system besides sockets and windows: files named by
// the library's own backslash-separated paths, and a trace of the commands a load stands for.
#ifndef ORINLINK_PLATFORM_OS_H
#define ORINLINK_PLATFORM_OS_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace orlk::os {

// A library path (backslash separators) in the form the platform opens: the same on Windows,
// backslashes turned into slashes on POSIX.
std::string native_path(std::string_view path);

// Opens a library path with fopen's mode.
std::FILE* open_file(std::string_view path, const char* mode);

// Opens a library path for reading in binary mode when it names a regular file (links
// followed); null for a directory, a FIFO, a device or anything else. Never waits: the type is
// checked before the open, the open itself does not block, and the opened file is checked again.
std::FILE* open_regular_file(std::string_view path);

// Copies the regular file src to dst, which it creates writable whatever the attributes of src;
// fails rather than overwrite an existing dst, and removes what it wrote when it fails.
bool copy_new_file(std::string_view src, std::string_view dst);

// Creates dst, writable, for writing only if it does not exist yet; null when it does or cannot
// be made.
std::FILE* create_new_file(std::string_view dst);

bool delete_file(std::string_view path);
bool file_exists(std::string_view path);

// Whether anything holds the name: a file of any kind, a directory, a dangling link.
bool name_taken(std::string_view path);

// The size of the file system that holds `directory` and the bytes free on it for this
// process, in bytes; false when the system cannot tell.
struct DiskSpace {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};
bool disk_space(std::string_view directory, DiskSpace& space);

// Every command line that the original design handed to a command interpreter is reported here
// in its own words ("copy a b", "gzip -d b", "del c") before the equivalent file operation runs.
using CommandTrace = std::function<void(std::string_view commandLine)>;
void set_command_trace(CommandTrace trace);
void trace_command(std::string_view commandLine);

}  // namespace orlk::os

#endif  // ORINLINK_PLATFORM_OS_H
