// The one reader of decimal numbers in orinsheet's input: ports on the command line, counts in
// the page's queries, send numbers in datagrams.
#ifndef ORINSHEET_DECIMAL_H
#define ORINSHEET_DECIMAL_H

#include <string_view>

namespace orinsheet {

enum class Decimal {
    Read,        // the value lies in the range
    Empty,       // no text at all
    NotDecimal,  // a byte other than the digits (and a leading minus where one is taken)
    OutOfRange,  // digits, but a number outside the range
};

enum class Sign { None, MinusTaken };

// Reads `text` as decimal digits, after a minus sign when `sign` takes one, into `value` when
// the number lies in [low, high] (both less than 10^17 from 0). Any count of digits is read without
// overflow: a number that grows past the range stays out of it. Nothing else is taken: no plus
// sign, no blanks, no point.
Decimal read_decimal(std::string_view text, long long low, long long high, long long& value,
                     Sign sign = Sign::None);

}  // namespace orinsheet

#endif
