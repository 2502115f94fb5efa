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
    return end_ > 0;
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

// Whole runs of bytes are copied at once; only a carriage return takes the byte-wise way, which
// looks past it (into the next chunk if need be) for the newline that it may stand before.
bool LineReader::read(LineBuffer& line) {
    std::size_t length = 0;
    bool ended = false;
    while (!ended && length < kLineBufferSize - 1) {
        if (position_ == end_ && !fill()) break;
        const char* const start = chunk_ + position_;
        const std::size_t room = kLineBufferSize - 1 - length;
        std::size_t run = std::min(room, end_ - position_);
        const void* const newline = std::memchr(start, '\n', run);
        if (newline != nullptr)
            run = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
        const void* const cr = std::memchr(start, '\r', run);
        if (cr != nullptr) {
            // The bytes before it, then the carriage return on its own.
            const auto before = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
            std::memcpy(line + length, start, before);
            length += before;
            position_ += before;
            const int byte = next_byte();
            line[length++] = static_cast<char>(byte);
            ended = byte == '\n';
            continue;
        }
        std::memcpy(line + length, start, run);
        length += run;
        position_ += run;
        ended = newline != nullptr;
    }
    if (length == 0) return false;  // nothing was written: the previous line stays
    line[length] = '\0';
    return true;
}

}  // namespace orlk::xv3
