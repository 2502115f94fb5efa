// Reading a block of lines into their parsed form.
#include "model_io/parsed_block.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "model/conversions.h"

namespace orlk::xv3 {

namespace {

constexpr const char* kTagTexts[] = {
    "<Texture", "<Material",  "<Shell",      "</Shell",   "<XYZ>",     "</XYZ>",
    "<UV>",     "</UV>",      "<Faces>",     "</Faces>",  "<Face",     "<Edges>",
    "</Edges>", "<Vertices>", "</Vertices>", "</Texture", "</Material"};
// Keeps the texts in step with Tag: a Tag added without its text fails to compile, and each bit
// index stays below 32.
static_assert(sizeof kTagTexts / sizeof kTagTexts[0] == static_cast<std::size_t>(Tag::Count));

constexpr std::size_t kTagCount = static_cast<std::size_t>(Tag::Count);
// A line with more '<' than this is searched whole instead.
constexpr int kMaxStarts = 8;

// A face line names at most one corner per byte after its ix=", and one more.
constexpr std::size_t kMostCorners = kLineBufferSize;

// Each text begins with '<', so searching the whole line sets the same bits as comparing at every
// '<'.
std::uint32_t tags_by_search(const char* line) {
    std::uint32_t tags = 0;
    for (std::size_t t = 0; t < kTagCount; ++t) {
        if (std::strstr(line, kTagTexts[t]) != nullptr) tags |= 1u << t;
    }
    return tags;
}

// The second byte is compared first: most places match no tag there.
std::uint32_t tags_at(const char* place) {
    std::uint32_t tags = 0;
    for (std::size_t t = 0; t < kTagCount; ++t) {
        const char* const text = kTagTexts[t];
        // The compare is by prefix: "<Face" also matches at "<Faces>", so one place may set
        // several bits.
        if (place[1] == text[1] && std::strncmp(place, text, std::strlen(text)) == 0) {
            tags |= 1u << t;
        }
    }
    return tags;
}

}  // namespace

const char* tag_text(Tag tag) { return kTagTexts[static_cast<std::size_t>(tag)]; }

std::uint32_t tags_of(const char* line) {
    const char* starts[kMaxStarts];
    int count = 0;
    for (const char* p = std::strchr(line, '<'); p != nullptr; p = std::strchr(p + 1, '<')) {
        // At the ninth '<' the places noted so far are dropped and the whole line is searched.
        if (count == kMaxStarts) return tags_by_search(line);
        starts[count++] = p;
    }
    std::uint32_t tags = 0;
    for (int i = 0; i < count; ++i) tags |= tags_at(starts[i]);
    return tags;
}

void ParsedBlock::Free::operator()(void* memory) const { std::free(memory); }

// Every type held is written before it is read, and needs no constructor to run.
template <class T>
ParsedBlock::Buffer<T> ParsedBlock::buffer(std::size_t count) {
    void* const memory = std::malloc(count * sizeof(T));
    // Failure throws as new would, so a load's handlers see the same exception.
    if (memory == nullptr) throw std::bad_alloc();
    return Buffer<T>(static_cast<T*>(memory));
}

// The text gets 48 bytes per line plus one full line, and the corners get 3 per line plus one face
// line's most. For example, 256 lines give 13312 text bytes and 1280 corner slots. Long lines can
// therefore fill the block before lineCapacity_ lines.
ParsedBlock::ParsedBlock(std::size_t lines)
    : lineCapacity_(lines),
      textCapacity_(lines * 48 + kLineBufferSize),
      cornerCapacity_(lines * 3 + kMostCorners),
      lines_(buffer<ParsedLine>(lineCapacity_)),
      text_(buffer<char>(textCapacity_)),
      corners_(buffer<model::CornerIndexes>(cornerCapacity_)) {}

bool ParsedBlock::has_room() const {
    return count_ < lineCapacity_ && textCapacity_ - textUsed_ >= kLineBufferSize &&
           cornerCapacity_ - cornersUsed_ >= kMostCorners;
}

bool ParsedBlock::fill(LineReader& reader) {
    count_ = textUsed_ = cornersUsed_ = 0;
    // has_room leaves space for a longest line and a fullest face line, so neither the read nor
    // the corner loop can overrun.
    while (has_room()) {
        char* const text = text_.get() + textUsed_;
        if (!reader.read_into(text)) break;
        const std::size_t length = std::strlen(text);
        parse(lines_[count_++], text, length);
        // The +1 keeps each line's NUL, so every held text stays a C string.
        textUsed_ += length + 1;
    }
    return count_ > 0;
}

void ParsedBlock::parse(ParsedLine& line, char* text, std::size_t length) {
    const std::string_view view(text, length);
    line.text = text;
    line.tags = tags_of(text);
    // This is an offset into corners_, and it holds only until the next fill.
    line.firstCorner = static_cast<std::uint32_t>(cornersUsed_);
    line.corners = 0;
    // Because "<Face" matches as a prefix, a "<Faces>" line also has its corners read here and its
    // reals left unscanned.
    if (!line.holds(Tag::Face)) {
        line.reals = model::scan_reals(view, line.real, 3);
        return;
    }
    line.reals = ParsedLine::kNotScanned;
    model::FaceTokens tokens(view);
    while (tokens.next(corners_[cornersUsed_])) {
        ++cornersUsed_;
        ++line.corners;
    }
}

}  // namespace orlk::xv3
