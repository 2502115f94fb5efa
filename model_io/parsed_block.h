// Lines of a model text in a parsed form: each line's text, which of the reader's tag texts it
// holds, the reals it starts with and, for a face line, its corners, read in blocks of a few
// thousand lines so that the reading can run ahead of the records made from it.
#ifndef ORINLINK_MODEL_IO_PARSED_BLOCK_H
#define ORINLINK_MODEL_IO_PARSED_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/face_tokens.h"
#include "model_io/line_reader.h"

namespace orlk::xv3 {

// The texts that the reader looks for in a line, one bit each in ParsedLine::tags.
enum class Tag : unsigned {
    Texture,
    Material,
    Shell,
    ShellEnd,
    Xyz,
    XyzEnd,
    Uv,
    UvEnd,
    Faces,
    FacesEnd,
    Face,
    Edges,
    EdgesEnd,
    Vertices,
    VerticesEnd,
    TextureEnd,
    MaterialEnd,
    Count
};

// The text of each Tag; every one begins with '<'.
const char* tag_text(Tag tag);

struct ParsedLine {
    // The line, as LineReader gives it, up to its first NUL byte.
    char* text;
    // Bit t set: the line holds the text of Tag t.
    std::uint32_t tags;
    // How many reals scan_reals reads from the line's start, at most 3, and their values; a line
    // that holds "<Face" is not scanned (kNotScanned) but has its corners read instead.
    int reals;
    double real[3];
    // A line that holds "<Face": its corners, in order, as FaceTokens reads them.
    std::uint32_t firstCorner;
    std::uint32_t corners;

    static constexpr int kNotScanned = -1;
    bool holds(Tag tag) const { return (tags >> static_cast<unsigned>(tag) & 1u) != 0; }
};

// Up to a fixed number of parsed lines, in memory taken once, when the block is made.
class ParsedBlock {
public:
    explicit ParsedBlock(std::size_t lines);

    // Reads lines from `reader` until the block is full or the lines end; false when it read
    // none. The lines held before are gone either way.
    bool fill(LineReader& reader);

    std::size_t size() const { return count_; }
    const ParsedLine& line(std::size_t i) const { return lines_[i]; }
    const model::CornerIndexes* corners(const ParsedLine& line) const {
        return corners_.get() + line.firstCorner;
    }

private:
    // Whether one more line of the longest kind fits.
    bool has_room() const;
    void parse(ParsedLine& line, char* text, std::size_t length);

    // Memory from malloc, which the system backs only where it is written: a small text touches
    // the first pages alone.
    struct Free {
        void operator()(void* memory) const;
    };
    template <class T>
    using Buffer = std::unique_ptr<T[], Free>;
    template <class T>
    static Buffer<T> buffer(std::size_t count);

    std::size_t lineCapacity_;
    std::size_t textCapacity_;
    std::size_t cornerCapacity_;
    Buffer<ParsedLine> lines_;
    Buffer<char> text_;
    Buffer<model::CornerIndexes> corners_;
    std::size_t count_ = 0;
    std::size_t textUsed_ = 0;
    std::size_t cornersUsed_ = 0;
};

// Which tag texts `line` (a C string) holds, as bits by Tag: a line with at most eight '<' is
// compared at those places only, one with more by a search of the whole line.
std::uint32_t tags_of(const char* line);

}  // namespace orlk::xv3

#endif  // ORINLINK_MODEL_IO_PARSED_BLOCK_H
