// Splitting POSIX paths into their folder and their last name, for files beside the book or an
// export.
#ifndef ORINSHEET_FILE_PATH_H
#define ORINSHEET_FILE_PATH_H

#include <string>

namespace orinsheet {

// The folder that holds `path`: "." for a bare name, "/" for a name in the root.
inline std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The last name of `path`.
inline std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace orinsheet

#endif  // ORINSHEET_FILE_PATH_H
