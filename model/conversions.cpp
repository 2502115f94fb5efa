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

// The shape of a number's digits as read: where they end, and roughly the power of the radix of
// its leading digit, which tells an overflow from an underflow when the value is out of range.
struct Digits {
    std::size_t end;
    long magnitude;
};

constexpr long kExponentCap = 100000;  // far beyond every double; keeps the sums in range

// [digits][.digits] with at least one digit, then an exponent (e, or p for hexadecimal digits)
// when digits follow it. The magnitude counts in powers of ten, or of two for hexadecimal digits.
bool read_digits(std::string_view text, std::size_t p, bool hex, Digits& digits) {
    auto digit = [&](std::size_t i) {
        return i < text.size() && (hex ? is_hex_digit(text[i]) : is_digit(text[i]));
    };
    const long scale = hex ? 4 : 1;
    long whole = 0;         // digits before the point, after leading zeros
    long leadingZeros = 0;  // zeros after the point in front of the first other digit
    bool any = false, nonZero = false;
    for (; digit(p); ++p) {
        any = true;
        if (text[p] != '0') nonZero = true;
        if (nonZero && whole < kExponentCap) ++whole;
    }
    if (p < text.size() && text[p] == '.') {
        ++p;
        for (; digit(p); ++p) {
            any = true;
            if (text[p] != '0') nonZero = true;
            if (!nonZero && leadingZeros < kExponentCap) ++leadingZeros;
        }
    }
    if (!any) return false;
    long exponent = 0;
    const char mark = hex ? 'p' : 'e';
    if (p < text.size() && lower(text[p]) == mark) {
        std::size_t q = p + 1;
        bool negative = false;
        if (q < text.size() && (text[q] == '+' || text[q] == '-')) negative = text[q++] == '-';
        if (q < text.size() && is_digit(text[q])) {
            for (; q < text.size() && is_digit(text[q]); ++q) {
                if (exponent < kExponentCap) exponent = exponent * 10 + (text[q] - '0');
            }
            if (negative) exponent = -exponent;
            p = q;
        }
    }
    digits.end = p;
    digits.magnitude = (whole > 0 ? whole * scale : -leadingZeros * scale) + exponent;
    return true;
}

// The value of digits that from_chars reads; out of range gives the largest finite double (an
// overflow) or 0 (an underflow), the way a finite reading of strtod's infinity and zero goes.
double digits_value(std::string_view text, std::size_t begin, const Digits& digits, bool hex) {
    double value = 0.0;
    const char* const first = text.data() + begin;
    const char* const last = text.data() + digits.end;
    const auto result = std::from_chars(first, last, value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        return digits.magnitude > 0 ? std::numeric_limits<double>::max() : 0.0;
    }
    return std::isfinite(value) ? value : std::numeric_limits<double>::max();
}

}  // namespace

bool read_real(std::string_view text, std::size_t& pos, double& out) {
    std::size_t p = pos;
    while (p < text.size() && is_space(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p >= text.size()) return false;

    double value = 0.0;
    Digits digits{};
    if (text[p] == '0' && p + 1 < text.size() && lower(text[p + 1]) == 'x' &&
        read_digits(text, p + 2, true, digits)) {
        value = digits_value(text, p + 2, digits, true);
        p = digits.end;
    } else if (read_digits(text, p, false, digits)) {
        value = digits_value(text, p, digits, false);
        p = digits.end;
    } else if (holds_word(text, p, "inf")) {
        value = std::numeric_limits<double>::max();
        p += holds_word(text, p, "infinity") ? 8 : 3;
    } else if (holds_word(text, p, "nan")) {
        p += 3;
        // nan(chars): the parenthesised letters, digits and underscores go with it.
        auto nchar = [](char c) {
            return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_';
        };
        std::size_t q = p;
        if (q < text.size() && text[q] == '(') {
            for (++q; q < text.size() && nchar(text[q]);) ++q;
            if (q < text.size() && text[q] == ')') p = q + 1;
        }
        out = 0.0;
        pos = p;
        return true;
    } else {
        return false;
    }
    out = negative ? -value : value;
    pos = p;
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
