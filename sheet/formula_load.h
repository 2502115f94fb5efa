// Filling the formula engine from a book.
#ifndef ORINSHEET_FORMULA_LOAD_H
#define ORINSHEET_FORMULA_LOAD_H

#include <functional>
#include <string>

#include "sheet/formula_book.h"
#include "sheet/store.h"

namespace orinsheet {

// Hands every cell of the book to `formulas` (with `onlyIfFormulas`, only when a cell's text
// starts with `=`: a book without formulas needs no engine to be shown); `kept` hears of each
// text that starts with `=` but is kept as a text, with a line for the log. Returns an empty
// text, or why the book could not be read.
std::string load_formulas(Store& store, FormulaBook& formulas, bool onlyIfFormulas,
                          const std::function<void(const std::string& line)>& kept = {});

}  // namespace orinsheet

#endif
