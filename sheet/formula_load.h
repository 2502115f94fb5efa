// Filling the formula engine from a book.
#ifndef ORINSHEET_FORMULA_LOAD_H
#define ORINSHEET_FORMULA_LOAD_H

#include <functional>
#include <string>

#include "sheet/formula_book.h"
#include "sheet/store.h"

namespace orinsheet {

// Hands every cell of the book to `formulas`; `kept` hears of each text that starts with `=`
// but is kept as a text, with a line for the log. Returns an empty text, or why the book could
// not be read.
std::string load_formulas(Store& store, FormulaBook& formulas,
                          const std::function<void(const std::string& line)>& kept = {});

}  // namespace orinsheet

#endif
