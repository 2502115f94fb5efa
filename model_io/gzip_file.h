// The temporary copies of a model load: a copy beside the model file under a temporary name
// ending in ".gz", expanded in place of the gzip program that this once took.
#ifndef ORINLINK_MODEL_IO_GZIP_FILE_H
#define ORINLINK_MODEL_IO_GZIP_FILE_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlk::gzip_file {

struct TemporaryNames {
    std::string compressed;  // directory part, file name with "_tmp" before its last dot, ".gz"
    std::string expanded;    // the compressed copy's name without ".gz"
};

// The names beside `path`; none when the path has no backslash or its file name has no dot.
std::optional<TemporaryNames> temporary_names(std::string_view path);

struct Expansion {
    std::string path;       // the expanded copy's name; empty when there are no temporary names
    bool expanded = false;  // true only when this call created the expanded copy
};

// Told of every run of expanded bytes as it is written, so that they can be read at once.
using ExpandedBytes = std::function<void(const unsigned char* bytes, std::size_t size)>;

// Copies `path` to the compressed name and expands that copy to the expanded name, reporting
// both original command lines to the command trace. Never writes over an existing file: when
// either name is taken, the expansion fails and the file that holds it stays as it was. The
// compressed copy is gone afterwards, and a failed expansion leaves no expanded copy behind.
Expansion expand_copy(std::string_view path, const ExpandedBytes& alsoTo = {});

// Writes the content of the gzip data in `in` to `out`: one or more members, as gzip -d does;
// bytes after a complete member that do not start another one are ignored, as gzip ignores
// them. False for data that is not gzip, a damaged or cut-off member, and read or write errors.
bool gunzip(std::FILE* in, std::FILE* out, const ExpandedBytes& alsoTo = {});

}  // namespace orlk::gzip_file

#endif  // ORINLINK_MODEL_IO_GZIP_FILE_H
