// Compressed model files: the temporary names, their expansion with zlib, ungzip and del.
#include "model_io/gzip_file.h"

#include <zlib.h>

#include <memory>
#include <vector>

#include "orinlink/orlk.h"
#include "platform/os.h"
#include "platform/system_calls.h"

namespace orlk::gzip_file {
namespace {

// Large steps: a model expands to tens of megabytes, and each step is a read and a write call.
constexpr std::size_t kChunk = std::size_t{1} << 18;
constexpr int kGzipWindowBits = 15 + 16;  // the largest window, gzip header and trailer only
constexpr unsigned char kGzipMagic = 0x1f;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class Inflater {
public:
    Inflater() { ok_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

// The limits of one expansion, checked before every write.
class SpaceGuard {
public:
    SpaceGuard(const Limits& limits, std::string_view directory)
        : limits_(limits), directory_(directory) {}

    // Whether n more bytes may be written; false also tells that the limits were met.
    bool allows(std::size_t n) {
        if (n > limits_.maxBytes - written_) return refuse();
        os::DiskSpace space;
        if (limits_.diskSpace && limits_.diskSpace(directory_, space)) {
            const std::uint64_t percent = limits_.keepFreePercent;
            const std::uint64_t reserve =
                space.total / 100 * percent + (space.total % 100 * percent + 99) / 100;
            if (space.available < n || space.available - n < reserve) return refuse();
        }
        written_ += n;
        return true;
    }
    bool refused() const { return refused_; }

private:
    bool refuse() {
        refused_ = true;
        return false;
    }

    const Limits& limits_;
    std::string directory_;
    std::uint64_t written_ = 0;
    bool refused_ = false;
};

// Expands `compressed` into a new file `expanded`; a failure removes what it wrote.
Outcome expand_into(const std::string& compressed, const std::string& expanded,
                    const Limits& limits, const ExpandedBytes& alsoTo) {
    const std::string_view directory =
        std::string_view(expanded).substr(0, expanded.rfind('\\') + 1);
    SpaceGuard guard(limits, directory);
    if (!guard.allows(0)) return Outcome::NoSpace;  // too little free before the first byte
    File in(os::system_calls().open_regular_file(compressed));
    if (!in) return Outcome::Failed;
    std::FILE* out = os::system_calls().create_new_file(expanded);
    if (out == nullptr) {
        // The name is taken by a file that is not ours, or the directory takes no new file.
        return os::system_calls().name_taken(expanded) ? Outcome::InTheWay : Outcome::Failed;
    }
    bool ok = false;
    try {
        ok = gunzip(
            in.get(), out,
            [&](std::size_t n) { return (!limits.wanted || limits.wanted()) && guard.allows(n); },
            alsoTo);
    } catch (...) {
        ok = false;  // out of memory midway: the copy is removed like any failed one
    }
    ok = std::fclose(out) == 0 && ok;
    if (ok) return Outcome::Expanded;
    os::system_calls().delete_file(expanded);
    return guard.refused() ? Outcome::NoSpace : Outcome::Failed;
}

}  // namespace

std::optional<TemporaryNames> temporary_names(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view directory = path.substr(0, slash + 1);
    const std::string_view fileName = path.substr(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;

    TemporaryNames names;
    names.expanded.append(directory).append(fileName.substr(0, dot)).append("_tmp");
    names.expanded.append(fileName.substr(dot));
    names.compressed = names.expanded + ".gz";
    return names;
}

Expansion expand_copy(std::string_view path, const Limits& limits, const ExpandedBytes& alsoTo) {
    std::optional<TemporaryNames> names = temporary_names(path);
    if (!names) return {};

    std::string copyLine = "copy ";
    copyLine.append(path).append(" ").append(names->compressed);
    os::trace_command(copyLine);
    const bool copied = os::system_calls().copy_new_file(path, names->compressed);

    os::trace_command("gzip -d " + names->compressed);
    Expansion result{names->expanded, false, Outcome::Failed, {}};
    if (copied) {
        try {
            result.outcome = expand_into(names->compressed, names->expanded, limits, alsoTo);
        } catch (...) {
            result.outcome = Outcome::Failed;  // before the expanded copy was made
        }
        result.expanded = result.outcome == Outcome::Expanded;
        // The copy is ours either way; gzip -d would have removed it after expanding, too.
        os::system_calls().delete_file(names->compressed);
    } else if (os::system_calls().name_taken(names->compressed)) {
        result.outcome = Outcome::InTheWay;
    }
    if (result.outcome == Outcome::InTheWay) {
        // Every name in the way is told at once; none of them is this call's to hand out.
        for (const std::string* name : {&names->compressed, &names->expanded}) {
            if (os::system_calls().name_taken(*name)) result.inTheWay.push_back(*name);
        }
        result.path.clear();
    }
    return result;
}

bool gunzip(std::FILE* in, std::FILE* out, const WriteCheck& check, const ExpandedBytes& alsoTo) {
    Inflater inflater;
    if (!inflater.ok()) return false;
    z_stream& z = inflater.stream();
    std::vector<unsigned char> inputBuffer(kChunk);
    std::vector<unsigned char> outputBuffer(kChunk);
    unsigned char* const input = inputBuffer.data();
    unsigned char* const output = outputBuffer.data();
    bool inMember = false;
    bool memberDone = false;

    for (;;) {
        if (z.avail_in == 0) {
            const std::size_t n = std::fread(input, 1, kChunk, in);
            if (n == 0) return !std::ferror(in) && memberDone && !inMember;
            z.next_in = input;
            z.avail_in = static_cast<uInt>(n);
        }
        if (!inMember) {
            if (memberDone && z.next_in[0] != kGzipMagic) return true;  // trailing bytes
            inMember = true;
        }
        z.next_out = output;
        z.avail_out = static_cast<uInt>(kChunk);
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = kChunk - z.avail_out;
        if (produced > 0) {
            if (check && !check(produced)) return false;
            if (std::fwrite(output, 1, produced, out) != produced) return false;
            if (alsoTo) alsoTo(output, produced);
        }
        if (status == Z_STREAM_END) {
            inMember = false;
            memberDone = true;
            if (inflateReset(&z) != Z_OK) return false;
        } else if (status == Z_BUF_ERROR && z.avail_in > 0) {
            return false;  // no progress with input and room for output: cannot happen in order
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            return false;  // not gzip, damaged, or out of memory
        }
    }
}

}  // namespace orlk::gzip_file

// The expanded copy's name, also when the expansion failed (no file then holds it), but never
// the name of a file that this call did not make: then the empty text.
std::string ORLK::ungzip(char* path) {
    if (path == nullptr) return {};
    return orlk::gzip_file::expand_copy(path).path;
}

void ORLK::del(std::string path) {
    orlk::os::trace_command("del " + path);
    orlk::os::system_calls().delete_file(path);
}
