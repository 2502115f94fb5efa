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

bool LineReader::read(LineBuffer& line) {
    std::size_t length = 0;
    while (length < kLineBufferSize - 1) {
        const int byte = next_byte();
        if (byte < 0) break;
        line[length++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    if (length == 0) return false;  // nothing was written: the previous line stays
    line[length] = '\0';
    return true;
}

}  // namespace orlk::xv3
