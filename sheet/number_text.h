// Texts that name a number: which texts count as numbers (they are exported as numbers and
// computed by formulas), and their parts, from which an .xlsx format shows the text as received.
#ifndef ORINSHEET_NUMBER_TEXT_H
#define ORINSHEET_NUMBER_TEXT_H

#include <optional>
#include <string_view>

namespace orinsheet {

// A number text taken apart: [sign] digits [. digits] [e|E [sign] digits].
struct NumberParts {
    char sign = 0;             // '+', '-' or 0 for none
    std::string_view integer;  // the digits before the point (may be none: ".5")
    bool point = false;
    std::string_view fraction;  // the digits after the point (may be none: "5.")
    char exponentLetter = 0;    // 'e', 'E' or 0 for none
    char exponentSign = 0;      // '+', '-' or 0
    std::string_view exponent;  // at least one digit when there is an exponent
};

// The parts of `text` when the whole of it has that form with at least one digit in the
// mantissa; nothing otherwise (blanks, hexadecimal, inf, nan, a second point...).
std::optional<NumberParts> number_parts(std::string_view text);

// True when the whole text is a finite decimal real such as 42, 2.50, -3 or 1e3 (no blanks, no
// hexadecimal, no inf or nan): such a cell is exported as a number.
bool is_number_text(std::string_view text);

}  // namespace orinsheet

#endif
