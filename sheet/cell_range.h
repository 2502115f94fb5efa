// Rectangles of cells as the page names them: "A1:D20".
#ifndef ORINSHEET_CELL_RANGE_H
#define ORINSHEET_CELL_RANGE_H

#include <optional>
#include <string>
#include <string_view>

#include "sheet/cell_name.h"

namespace orinsheet {

// An inclusive rectangle of cells, its corners in order.
struct CellRange {
    CellRef first;
    CellRef last;
    long long cell_count() const {
        return static_cast<long long>(last.row - first.row + 1) * (last.column - first.column + 1);
    }
};

// "A1:D20", "d20:a1" or a single cell "B7". Nothing, with the reason in `problem`, otherwise.
std::optional<CellRange> parse_range(std::string_view text, std::string& problem);
std::string format_range(const CellRange& range);

}  // namespace orinsheet

#endif
