// Lines of a model text, read the way fgets(line, 512, file) reads a file opened in text mode.
#ifndef ORINLINK_MODEL_IO_LINE_READER_H
#define ORINLINK_MODEL_IO_LINE_READER_H

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace orlk::xv3 {

// One line: at most 511 bytes and a NUL.
inline constexpr std::size_t kLineBufferSize = 512;
using LineBuffer = char[kLineBufferSize];

// Where the bytes of a model text come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; 0 at the end (or on a read error).
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

class FileBytes final : public ByteSource {
public:
    explicit FileBytes(std::FILE* file) : file_(file) {}
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::FILE* file_;
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : rest_(bytes) {}
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::string_view rest_;
};

// Splits bytes into lines: a line ends after its newline, which stays part of it, or after 511
// bytes, so a longer line arrives in pieces. A carriage return directly before a newline is
// dropped, as text mode does on Windows, and on every platform alike; other carriage returns
// stay. Nothing is allocated per line.
class LineReader {
public:
    explicit LineReader(ByteSource& source) : source_(source) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Fills `line` with the next line and gives true; at the end of the bytes gives false and
    // leaves `line` unchanged.
    bool read(LineBuffer& line);

private:
    // The next byte with CR LF turned into LF, or -1 at the end.
    int next_byte();
    // The byte after the current one without taking it, or -1 at the end.
    int peek_byte();
    bool fill();
    // How many bytes from the current one, up to `most`, come before the next newline or
    // carriage return.
    std::size_t plain_run(std::size_t most);

    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

    ByteSource& source_;
    char chunk_[65536];
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    // Where in the chunk the next newline and the next carriage return stand (end_ when none
    // does), as found by the last search; kUnknown until searched. Each search looks at a byte
    // once, so lines full of carriage returns cost no more than others.
    std::size_t newlineAt_ = kUnknown;
    std::size_t returnAt_ = kUnknown;
};

}  // namespace orlk::xv3

#endif  // ORINLINK_MODEL_IO_LINE_READER_H
