// Keyword scanning over one line of a model file, without allocating: the views that these give
// point into the scanned text. ORLK::AfterKeyword and ORLK::BetweenKeywords (model_io/keywords.cpp)
// are built on them, and so are the attribute parsers of the model.
#ifndef ORINLINK_MODEL_KEYWORD_SCAN_H
#define ORINLINK_MODEL_KEYWORD_SCAN_H

#include <cstddef>
#include <string_view>

namespace orlk::keywords {

// A value handed out by BetweenKeywords fits a 50-byte buffer with its NUL.
inline constexpr std::size_t kValueMax = 49;

// The position just past the first `keyword` that begins at or after `start` (a negative start
// counts as 0), or -1 when there is none or the keyword is empty.
int after(std::string_view text, int start, std::string_view keyword);

// The text between the first `open` at or after `start` and the next `close` after it, cut to its
// first kValueMax bytes. An empty `open` begins at `start`; an empty `close`, or a single newline,
// runs to the end of the text. Empty when there is nothing to cut out.
std::string_view between(std::string_view text, int start, std::string_view open,
                         std::string_view close);

// The value of an attribute: the text between the two double quotes that follow the first
// `keyword` of the line. `found` tells whether the keyword occurs at all.
struct Attribute {
    bool found;
    std::string_view value;
};
Attribute attribute(std::string_view text, std::string_view keyword);

// The text between the first two double quotes at or after `start` (the first quoted value of
// the line when start is -1).
std::string_view quoted(std::string_view text, int start);

}  // namespace orlk::keywords

#endif  // ORINLINK_MODEL_KEYWORD_SCAN_H
