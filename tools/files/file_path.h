// Splitting POSIX paths into their folder and their last name, for files beside the book, an
// export or a picture.
#ifndef ORINLINK_TOOLS_FILES_FILE_PATH_H
#define ORINLINK_TOOLS_FILES_FILE_PATH_H

#include <string>

namespace orinfiles {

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

}  // namespace orinfiles

#endif  // ORINLINK_TOOLS_FILES_FILE_PATH_H
