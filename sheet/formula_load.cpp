/*
 * Feeds every stored cell's text into the formula book. Each cell for which set returns a problem
 * is reported through kept, and a store read failure becomes an error text.
 */
#include "sheet/formula_load.h"

#include "sheet/log_line.h"

namespace orinsheet {

std::string load_formulas(Store& store, FormulaBook& formulas, bool onlyIfFormulas,
                          const std::function<void(const std::string& line)>& kept) {
    try {
        // Returning here leaves formulas untouched when the store holds no formula texts.
        if (onlyIfFormulas && !store.has_formula_texts()) return {};
        store.for_each([&](CellRef cell, const std::string& text, bool) {
            const std::string problem = formulas.set(cell, text);
            if (!problem.empty() && kept) {
                kept(format_cell_name(cell) + " keeps \"" + printable(text) +
                     "\" as a text: " + problem);
            }
        });
    } catch (const StoreError& e) {
        return std::string("cannot read the book: ") + e.what();
    }
    return {};
}

}  // namespace orinsheet
