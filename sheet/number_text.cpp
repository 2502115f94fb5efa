#include "sheet/number_text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace orinsheet {

namespace {

// Takes a '+' or '-' at `i`, if one is there: the sign, or 0.
char take_sign(std::string_view text, std::size_t& i) {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return text[i++];
    return 0;
}

std::string_view take_digits(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(start, i - start);
}

}  // namespace

std::optional<NumberParts> number_parts(std::string_view text) {
    NumberParts parts;
    std::size_t i = 0;
    parts.sign = take_sign(text, i);
    parts.integer = take_digits(text, i);
    parts.point = i < text.size() && text[i] == '.';
    if (parts.point) {
        ++i;
        parts.fraction = take_digits(text, i);
    }
    if (parts.integer.empty() && parts.fraction.empty()) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        parts.exponentLetter = text[i++];
        parts.exponentSign = take_sign(text, i);
        parts.exponent = take_digits(text, i);
        if (parts.exponent.empty()) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return parts;
}

bool is_number_text(std::string_view text) {
    if (!number_parts(text)) return false;
    // The grammar above is what strtod reads in the C locale; only the size can still fail it.
    return std::isfinite(std::strtod(std::string(text).c_str(), nullptr));
}

}  // namespace orinsheet
