// fgets-style lines over a byte source.
#include "model_io/line_reader.h"

#include <algorithm>
#include <cstring>

namespace orlk::xv3 {

std::size_t FileBytes::read(char* buffer, std::size_t size) {
    return std::fread(buffer, 1, size, file_);
}

std::size_t MemoryBytes::read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, rest_.size());
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
}

bool LineReader::fill() {
    position_ = 0;
    end_ = source_.read(chunk_, sizeof chunk_);
    newlineAt_ = returnAt_ = kUnknown;
    return end_ > 0;
}

namespace {

// The place of the first `byte` in chunk[from, end), or `end`.
std::size_t find_from(const char* chunk, std::size_t from, std::size_t end, char byte) {
    const void* const found = std::memchr(chunk + from, byte, end - from);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - chunk)
                            : end;
}

}  // namespace

std::size_t LineReader::plain_run(std::size_t most) {
    if (newlineAt_ == kUnknown || newlineAt_ < position_)
        newlineAt_ = find_from(chunk_, position_, end_, '\n');
    if (returnAt_ == kUnknown || returnAt_ < position_)
        returnAt_ = find_from(chunk_, position_, end_, '\r');
    return std::min({newlineAt_, returnAt_, position_ + most}) - position_;
}

int LineReader::peek_byte() {
    if (position_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(chunk_[position_]);
}

int LineReader::next_byte() {
    const int byte = peek_byte();
    if (byte < 0) return -1;
    ++position_;
    if (byte == '\r' && peek_byte() == '\n') {
        ++position_;
        return '\n';
    }
    return byte;
}

// Whole runs of bytes are copied at once; a newline or a carriage return takes the byte-wise
// way, which looks past a carriage return (into the next chunk if need be) for the newline that
// it may stand before.
bool LineReader::read(LineBuffer& line) {
    std::size_t length = 0;
    bool ended = false;
    while (!ended && length < kLineBufferSize - 1) {
        if (position_ == end_ && !fill()) break;
        const std::size_t room = std::min(kLineBufferSize - 1 - length, end_ - position_);
        const std::size_t run = plain_run(room);
        std::memcpy(line + length, chunk_ + position_, run);
        length += run;
        position_ += run;
        if (run == room) continue;
        const int byte = next_byte();
        line[length++] = static_cast<char>(byte);
        ended = byte == '\n';
    }
    if (length == 0) return false;  // nothing was written: the previous line stays
    line[length] = '\0';
    return true;
}

}  // namespace orlk::xv3
