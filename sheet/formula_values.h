// How a formula's computed value is written as text: the same text answers r@CELL, shows on the
// page and goes into a CSV export.
#ifndef ORINSHEET_FORMULA_VALUES_H
#define ORINSHEET_FORMULA_VALUES_H

#include <string>

namespace ixion {
enum class formula_error_t : unsigned char;
}

namespace orinsheet {

// A number with at most 15 significant digits, as printf's "%.15g" writes it in the C locale
// (the digits a spreadsheet keeps): 2.5, 0.333333333333333, 1e+20, -0.001; -0 is written 0, and
// a value beyond the double range (10^400) is the error #NUM!.
std::string number_text(double value);

// The spreadsheet name of an error: #DIV/0!, #REF! (also a circular reference), #NAME? (also a
// function the engine does not know), #VALUE!, #NULL!, #NUM!, #N/A.
std::string error_text(ixion::formula_error_t error);

}  // namespace orinsheet

#endif
