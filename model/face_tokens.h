// Reading the index lists of one face line, kept apart from finding the records they name.
//
// A face line carries its point indexes after ix=" and, optionally, texture-coordinate indexes
// after tx=" that stands somewhere after the start of the point list; each list ends at a double
// quote. A token ends at the next single blank or double quote and holds at most 19 characters.
#ifndef ORINLINK_MODEL_FACE_TOKENS_H
#define ORINLINK_MODEL_FACE_TOKENS_H

#include <cstddef>
#include <string_view>

namespace orlk::model {

// The indexes of one corner as the line names them.
struct CornerIndexes {
    int point = 0;
    bool hasUv = false;  // the line has a coordinate list
    int uv = 0;
};

// Yields the corners of one face line in order, without allocating. Never reads past the end of
// the line: a list without its closing quote ends there.
class FaceTokens {
public:
    // A token holds at most this many characters; the rest of a longer token is skipped.
    static constexpr std::size_t kTokenMax = 19;

    explicit FaceTokens(std::string_view line);

    // Reads the next corner; false once the point list has ended.
    bool next(CornerIndexes& corner);

private:
    struct Token {
        std::string_view text;
        bool endsList;  // ended by a double quote, or by the end of the line
    };
    Token read(std::size_t& pos) const;

    std::string_view line_;
    bool hasPoints_ = false;  // without ix=" the line names no corner
    bool hasUvs_ = false;
    bool done_ = false;
    std::size_t pointPos_ = 0;
    std::size_t uvPos_ = 0;
};

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_FACE_TOKENS_H
