// Text-to-number conversions for attribute values.
#include "model/conversions.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orlk::model {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

// strtod needs a terminated text; values are short enough for a small buffer.
struct Terminated {
    explicit Terminated(std::string_view text) {
        const std::size_t size = text.size() < sizeof bytes - 1 ? text.size() : sizeof bytes - 1;
        if (size > 0) std::memcpy(bytes, text.data(), size);
        bytes[size] = '\0';
    }
    char bytes[64];
};

}  // namespace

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
    const Terminated value(text);
    return std::strtod(value.bytes, nullptr);
}

int scan_reals(std::string_view text, double* out, int count) {
    const Terminated value(text);
    const char* at = value.bytes;
    int read = 0;
    while (read < count) {
        char* end = nullptr;
        const double number = std::strtod(at, &end);
        if (end == at) break;
        out[read++] = number;
        at = end;
    }
    return read;
}

float to_weight(double value) {
    if (value > FLT_MAX) return HUGE_VALF;
    if (value < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(value);
}

}  // namespace orlk::model
