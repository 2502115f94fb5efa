// Plain decimal numbers are converted here; everything else goes to sscanf itself.
#include "model_io/real_scan.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orlk::xv3 {

namespace {

constexpr int kMaxCount = 3;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of a plain decimal number at `p`: [sign] digits [. digits] [e [sign] digits], with at
// least one digit before the exponent. Null when the text there is anything else; the caller
// also wants a blank or the end of the line right after it.
const char* plain_number_end(const char* p) {
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (is_digit(*p)) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (is_digit(*p)) ++p, ++digits;
    }
    if (digits == 0) return nullptr;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!is_digit(*p)) return nullptr;
        while (is_digit(*p)) ++p;
    }
    return p;
}

// A plain number's value. from_chars rounds correctly, as strtod does, and is much faster; it
// takes no plus sign, and what it does not take (a value out of range) goes to strtod.
double convert(const char* begin, const char* end) {
    const char* const digits = *begin == '+' ? begin + 1 : begin;
    double value = 0.0;
    const auto result = std::from_chars(digits, end, value);
    if (result.ec == std::errc() && result.ptr == end) return value;
    return std::strtod(begin, nullptr);
}

}  // namespace

RealScanner::RealScanner() {
    const std::lconv* conventions = std::localeconv();
    plainDecimalPoint_ = conventions != nullptr && conventions->decimal_point != nullptr &&
                         std::strcmp(conventions->decimal_point, ".") == 0;
}

void RealScanner::scan(const char* line, double* out, int count) const {
    if (count > kMaxCount) count = kMaxCount;
    if (plainDecimalPoint_) {
        // A plain number converts to the same value as sscanf gives: both round correctly.
        double values[kMaxCount];
        int read = 0;
        const char* p = line;
        bool plain = true;
        while (read < count) {
            while (is_space(*p)) ++p;
            if (*p == '\0') break;  // the line has ended: the scan stops here
            const char* const end = plain_number_end(p);
            if (end == nullptr || !(*end == '\0' || is_space(*end))) {
                plain = false;
                break;
            }
            values[read++] = convert(p, end);
            p = end;
        }
        if (plain) {
            for (int i = 0; i < read; ++i) out[i] = values[i];
            return;
        }
    }
    switch (count) {
        case 1:
            std::sscanf(line, "%lf", &out[0]);
            break;
        case 2:
            std::sscanf(line, "%lf%lf", &out[0], &out[1]);
            break;
        case 3:
            std::sscanf(line, "%lf%lf%lf", &out[0], &out[1], &out[2]);
            break;
        default:
            break;
    }
}

}  // namespace orlk::xv3
