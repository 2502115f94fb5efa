/*
 * Turns computed results into cell text: numbers through %.15g, with zero and non-finite values
 * handled first, and ixion error codes into spreadsheet error names.
 */
#include "sheet/formula_values.h"

#include <cmath>
#include <cstdio>
#include <ixion/types.hpp>

namespace orinsheet {

std::string number_text(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    if (value == 0) return "0";  // also -0
    char text[32];
    // 32 bytes hold any %.15g result, e.g. -1.23456789012345e-308 takes 22 characters.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

std::string error_text(ixion::formula_error_t error) {
    using E = ixion::formula_error_t;
    switch (error) {
        case E::ref_result_not_available:
            return "#REF!";
        case E::division_by_zero:
            return "#DIV/0!";
        case E::name_not_found:
            return "#NAME?";
        case E::no_range_intersection:
            return "#NULL!";
        case E::no_error:  // what ixion gives for an overflow such as 1e300*1e300
        case E::general_error:
            return "#NUM!";
        case E::no_result_error:
            return "#N/A";
        case E::invalid_expression:
        case E::invalid_value_type:
        case E::stack_error:
        // Any code not named above also gives #VALUE!.
        default:
            return "#VALUE!";
    }
}

}  // namespace orinsheet
