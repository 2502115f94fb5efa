// Text-to-number conversions for the numbers of model files.
#include "model/conversions.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

namespace orlk::model {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `word` (lower case) stands at text[p], in any case.
bool holds_word(std::string_view text, std::size_t p, std::string_view word) {
    if (text.size() - p < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[p + i]) != word[i]) return false;
    }
    return true;
}

// One integer at `pos` in the manner of strtol, base 10, saturated to the int range.
bool scan_int(std::string_view text, std::size_t& pos, int& out) {
    std::size_t p = pos;
    while (p < text.size() && is_space(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    if (p >= text.size() || !is_digit(text[p])) return false;
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; p < text.size() && is_digit(text[p]); ++p) {
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[p] - '0');
    }
    if (negative) {
        out = magnitude >= kLimit ? INT_MIN : static_cast<int>(-magnitude);
    } else {
        out = magnitude >= kLimit ? INT_MAX : static_cast<int>(magnitude);
    }
    pos = p;
    return true;
}

constexpr long kExponentCap = 100000;  // far beyond every double; keeps the sums in range

// The end of [digits][.digits] with at least one digit at `p`, then of an exponent (e, or p for
// hexadecimal digits) when digits follow it; null when no digit stands there.
template <bool hex>
const char* digits_end(const char* p, const char* end) {
    auto digit = [](char c) { return hex ? is_hex_digit(c) : is_digit(c); };
    const char* const start = p;
    while (p != end && digit(*p)) ++p;
    bool any = p != start;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        while (p != end && digit(*p)) ++p;
        any = any || p != fraction;
    }
    if (!any) return nullptr;
    if (p != end && lower(*p) == (hex ? 'p' : 'e')) {
        const char* q = p + 1;
        if (q != end && (*q == '+' || *q == '-')) ++q;
        if (q != end && is_digit(*q)) {
            while (q != end && is_digit(*q)) ++q;
            p = q;
        }
    }
    return p;
}

// Roughly the power of ten (of two for hexadecimal digits) of the leading digit of the number in
// [p, end): positive for a number beyond the double range, negative for one too small.
long magnitude(const char* p, const char* end, bool hex) {
    auto digit = [hex](char c) { return hex ? is_hex_digit(c) : is_digit(c); };
    const long scale = hex ? 4 : 1;
    long whole = 0, leadingZeros = 0;
    bool nonZero = false;
    for (; p != end && digit(*p); ++p) {
        nonZero = nonZero || *p != '0';
        if (nonZero && whole < kExponentCap) ++whole;
    }
    if (p != end && *p == '.') {
        for (++p; p != end && digit(*p); ++p) {
            nonZero = nonZero || *p != '0';
            if (!nonZero && leadingZeros < kExponentCap) ++leadingZeros;
        }
    }
    long exponent = 0;
    if (p != end) {  // the exponent mark
        ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        for (; p != end; ++p) {
            if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    return (whole > 0 ? whole * scale : -leadingZeros * scale) + exponent;
}

// The value of the digits in [first, last), which digits_end delimited. Out of range gives the
// largest finite double (an overflow) or 0 (an underflow): strtod's infinity and zero, finite.
double digits_value(const char* first, const char* last, bool hex) {
    double value = 0.0;
    const auto result = std::from_chars(first, last, value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        return magnitude(first, last, hex) > 0 ? std::numeric_limits<double>::max() : 0.0;
    }
    return std::isfinite(value) ? value : std::numeric_limits<double>::max();
}

}  // namespace

bool read_real(std::string_view text, std::size_t& pos, double& out) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + pos;
    while (p != end && is_space(*p)) ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return false;

    double value = 0.0;
    const char* last = nullptr;
    if (*p == '0' && end - p > 1 && lower(p[1]) == 'x' &&
        (last = digits_end<true>(p + 2, end)) != nullptr) {
        value = digits_value(p + 2, last, true);
    } else if ((last = digits_end<false>(p, end)) != nullptr) {
        value = digits_value(p, last, false);
    } else if (holds_word(text, p - begin, "inf")) {
        value = std::numeric_limits<double>::max();
        last = p + (holds_word(text, p - begin, "infinity") ? 8 : 3);
    } else if (holds_word(text, p - begin, "nan")) {
        // nan(chars): the parenthesised letters, digits and underscores go with it.
        last = p + 3;
        auto nchar = [](char c) {
            return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_';
        };
        if (last != end && *last == '(') {
            const char* q = last + 1;
            while (q != end && nchar(*q)) ++q;
            if (q != end && *q == ')') last = q + 1;
        }
        negative = false;  // 0, whatever the sign
    } else {
        return false;
    }
    out = negative ? -value : value;
    pos = static_cast<std::size_t>(last - begin);
    return true;
}

int to_int(std::string_view text) {
    std::size_t pos = 0;
    int value = 0;
    return scan_int(text, pos, value) ? value : 0;
}

int scan_ints(std::string_view text, int* out, int count) {
    std::size_t pos = 0;
    int read = 0;
    while (read < count && scan_int(text, pos, out[read])) ++read;
    return read;
}

double to_real(std::string_view text) {
    std::size_t pos = 0;
    double value = 0.0;
    return read_real(text, pos, value) ? value : 0.0;
}

int scan_reals(std::string_view text, double* out, int count) {
    std::size_t pos = 0;
    int read = 0;
    while (read < count && read_real(text, pos, out[read])) ++read;
    return read;
}

float to_weight(double value) {
    if (value > FLT_MAX) return HUGE_VALF;
    if (value < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(value);
}

}  // namespace orlk::model
