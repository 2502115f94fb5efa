#include "sheet/decimal.h"

namespace orinsheet {

namespace {

// Digits past this magnitude are still checked but no longer counted (so nothing overflows): the
// number is then out of every range that callers may give.
constexpr long long kCap = 100000000000000000LL;  // 10^17

}  // namespace

Decimal read_decimal(std::string_view text, long long low, long long high, long long& value,
                     Sign sign) {
    if (text.empty()) return Decimal::Empty;
    const bool negative = sign == Sign::MinusTaken && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return Decimal::NotDecimal;
    long long magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return Decimal::NotDecimal;
        if (magnitude < kCap) magnitude = magnitude * 10 + (c - '0');
    }
    const long long number = negative ? -magnitude : magnitude;
    if (number < low || number > high) return Decimal::OutOfRange;
    value = number;
    return Decimal::Read;
}

}  // namespace orinsheet
