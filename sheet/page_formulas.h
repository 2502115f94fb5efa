// The formulas' computed values as the page shows them: the book holds each formula's text,
// the server's engine its value, which the server tells after each computation. The server's
// thread writes; the page's threads read under a short lock.
#ifndef ORINSHEET_PAGE_FORMULAS_H
#define ORINSHEET_PAGE_FORMULAS_H

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sheet/page_book.h"
#include "sheet/server.h"

namespace orinsheet {

struct ShownValue {
    std::string value;
    bool isNumber = false;
};

class FormulaValues {
public:
    // Takes the values told (and forgets the cells that hold no formula any more). One entry
    // per formula cell of the engine, so the table is as large as the book's formulas at most.
    void apply(const std::vector<FormulaValue>& values);
    // Forgets the cells that a commit left holding a plain text (or nothing).
    void forget_plain(const std::vector<CellChange>& committed);
    std::optional<ShownValue> get(CellRef cell) const;
    // The numbers among the values of a column, chosen as BookReader::column_numbers chooses.
    std::vector<ColumnPoint> column_numbers(int column, int fromRow, std::size_t limit,
                                            bool last) const;

private:
    void forget_number(CellRef cell);
    static long long key(CellRef cell) {
        return static_cast<long long>(cell.row) * (kMaxColumn + 1) + cell.column;
    }
    mutable std::mutex mutex_;
    std::unordered_map<long long, ShownValue> values_;
    std::map<int, std::map<int, double>> numbers_;  // column -> row -> value
};

// The points of two lists of a column (each in row order, no row in both), chosen as one list
// would be: the first `limit` of them, or with `last` the last `limit`.
std::vector<ColumnPoint> merge_points(const std::vector<ColumnPoint>& a,
                                      const std::vector<ColumnPoint>& b, std::size_t limit,
                                      bool last);

}  // namespace orinsheet

#endif
