// The book's cells as the formula engine (ixion) sees them, one sheet. Every write is handed
// over as it arrives; formulas are computed again only when a value is asked for, and then only
// those whose precedents changed since (ixion's dependency tracking).
#ifndef ORINSHEET_FORMULA_BOOK_H
#define ORINSHEET_FORMULA_BOOK_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sheet/cell_name.h"

namespace orinsheet {

// A formula's computed value.
struct FormulaResult {
    enum class Kind { Number, Text, Error };
    Kind kind = Kind::Error;
    double number = 0;  // for a number
    std::string text;   // the value as text (formula_values.h): the number's, the text, the error
};

class FormulaBook {
public:
    FormulaBook();
    ~FormulaBook();
    FormulaBook(const FormulaBook&) = delete;
    FormulaBook& operator=(const FormulaBook&) = delete;

    // Takes a cell's received text: a text that starts with `=` and parses is a formula, a
    // plain decimal (is_number_text) is a number, an empty text clears the cell, and any other
    // text is a text. Returns an empty text, or for a text that starts with `=` but is kept as
    // a text, why (for the log).
    std::string set(CellRef cell, std::string_view text);
    // True when the cell holds a formula; answered also while a computation runs.
    bool is_formula(CellRef cell) const;
    // Computes the formulas whose precedents changed since the last call, in dependency order,
    // and returns them. Circular references give #REF!; long chains of dependent cells are
    // computed on a thread with a large stack.
    std::vector<CellRef> recalculate();
    // True while a formula waits to be computed again.
    bool dirty() const;
    // Starts computing what is dirty on a thread of its own, so that the caller can go on with
    // other work meanwhile; while busy() the book must not be used otherwise (any other call
    // waits for the computation to end first).
    void start_recalculating();
    // True while a computation started by start_recalculating runs.
    bool busy();
    // Once asked for, the book keeps the value of each formula that a computation went through,
    // until take_computed hands them over (each cell once, by row and column): the page shows
    // them. A cell written since its computation is left out. At most one entry per formula.
    void keep_computed();
    std::vector<std::pair<CellRef, FormulaResult>> take_computed();
    // A formula cell's computed value (see formula_values.h), computing what is dirty first; an
    // empty text for a cell that holds no formula.
    std::string value(CellRef cell) { return result(cell).text; }
    FormulaResult result(CellRef cell);

    // The bytes of every text and formula handed over since the book was made. The engine keeps
    // each distinct text for as long as it lives, also after its cell changed, so its owner
    // makes a new one from the cells in use when this grows far beyond them.
    std::size_t text_bytes() const;
    void swap(FormulaBook& other);

private:
    struct Engine;
    class Worker;
    std::unique_ptr<Engine> engine_;
    // The formula cells, kept beside the engine so that they are known while it computes.
    std::unordered_set<std::uint64_t> formulaCells_;
    // Declared after the engine, so that it ends (and joins its thread) first.
    std::unique_ptr<Worker> worker_;
};

}  // namespace orinsheet

#endif
