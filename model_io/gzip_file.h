// The temporary copies of a model load: the model file copied beside itself under a temporary
// name ending in ".gz", and that copy expanded in this process under the name without ".gz".
#ifndef ORINLINK_MODEL_IO_GZIP_FILE_H
#define ORINLINK_MODEL_IO_GZIP_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace orlk::gzip_file {

struct TemporaryNames {
    std::string compressed;  // directory part, file name with "_tmp" before its last dot, ".gz"
    std::string expanded;    // the compressed copy's name without ".gz"
};

// The names beside `path`; none when the path has no backslash or its file name has no dot.
std::optional<TemporaryNames> temporary_names(std::string_view path);

// How far an expanded copy may grow. It stops before it would exceed `maxBytes`, or leave less
// than `keepFreePercent` of its file system free; the free space is measured before the first
// byte and again before every further step of the expansion. `diskSpace` is the measure.
struct Limits {
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{64} << 30;  // 64 GiB
    std::uint64_t maxBytes = kMaxBytes;
    unsigned keepFreePercent = 5;
    std::function<bool(std::string_view directory, os::DiskSpace&)> diskSpace = os::disk_space;
    // Asked before every write: false stops the expansion as a failure (whoever reads the
    // bytes wants no more of them), which removes what it wrote.
    std::function<bool()> wanted;
};

enum class Outcome {
    Expanded,  // the expanded copy stands under its name, made by this call
    NoNames,   // the path has no backslash, or its file name no dot: nothing was run
    InTheWay,  // a temporary name was taken by a file that this call did not make
    NoSpace,   // the expansion stopped at the limits
    Failed,    // no model file to copy, not gzip data, damaged data, or a read or write error
};

struct Expansion {
    // The expanded copy's name; empty when there are no temporary names, and empty when a file
    // that this call did not make holds a temporary name.
    std::string path;
    bool expanded = false;  // true only when this call created the expanded copy
    Outcome outcome = Outcome::NoNames;
    std::vector<std::string> inTheWay;  // the temporary names that other files hold
};

// Told of every run of expanded bytes as it is written, so that they can be read at once.
using ExpandedBytes = std::function<void(const unsigned char* bytes, std::size_t size)>;

// Copies `path` to the compressed name and expands that copy to the expanded name, reporting
// the command lines of both steps ("copy ...", "gzip -d ...") to the command trace. Never writes
// over an existing file: when either name is taken, the expansion fails and the file that holds it
// stays as it was. The compressed copy is gone afterwards, and a failed expansion leaves no
// expanded copy behind.
Expansion expand_copy(std::string_view path, const Limits& limits = Limits(),
                      const ExpandedBytes& alsoTo = {});

// Before each write of n bytes: false stops the expansion.
using WriteCheck = std::function<bool(std::size_t n)>;

// Writes the content of the gzip data in `in` to `out`: one or more members, as gzip -d does;
// bytes after a complete member that do not start another one are ignored, as gzip ignores
// them. False for data that is not gzip, a damaged or cut-off member, read or write errors, and
// when `check` refuses a write.
bool gunzip(std::FILE* in, std::FILE* out, const WriteCheck& check = nullptr,
            const ExpandedBytes& alsoTo = {});

}  // namespace orlk::gzip_file

#endif  // ORINLINK_MODEL_IO_GZIP_FILE_H
