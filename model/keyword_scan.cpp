// Keyword scanning: byte-wise, case-sensitive searches in one line, without allocating.
#include "model/keyword_scan.h"

#include <algorithm>
#include <climits>

namespace orlk::keywords {

namespace {

// Lines longer than an int can count are cut there, so every position fits the int results.
std::string_view countable(std::string_view text) {
    return text.substr(0, std::min<std::size_t>(text.size(), INT_MAX));
}

}  // namespace

int after(std::string_view text, int start, std::string_view keyword) {
    text = countable(text);
    if (keyword.empty()) return -1;
    const std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
    if (from > text.size()) return -1;
    const std::size_t at = text.find(keyword, from);
    if (at == std::string_view::npos) return -1;
    const std::size_t end = at + keyword.size();
    return end <= static_cast<std::size_t>(INT_MAX) ? static_cast<int>(end) : -1;
}

std::string_view between(std::string_view text, int start, std::string_view open,
                         std::string_view close) {
    text = countable(text);
    // A negative start would name bytes before the text; it counts as 0, as in after().
    int begin = start < 0 ? 0 : start;
    if (!open.empty()) {
        begin = after(text, start, open);
        if (begin < 0) return {};
    }
    const auto b = static_cast<std::size_t>(begin);
    if (b >= text.size()) return {};
    std::size_t e = text.size();
    if (!close.empty() && close != "\n") {
        const int past = after(text, begin, close);
        if (past < 0) return {};
        e = static_cast<std::size_t>(past) - close.size();
    }
    if (e <= b) return {};
    return text.substr(b, std::min(e - b, kValueMax));
}

Attribute attribute(std::string_view text, std::string_view keyword) {
    const int at = after(text, 0, keyword);
    if (at < 0) return {false, {}};
    return {true, quoted(text, at)};
}

std::string_view quoted(std::string_view text, int start) {
    return between(text, start, "\"", "\"");
}

}  // namespace orlk::keywords
