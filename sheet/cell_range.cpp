/*
 * Parses and prints inclusive cell ranges, putting the corners in order so that any two opposite
 * corners name the same rectangle.
 */
#include "sheet/cell_range.h"

#include <algorithm>

namespace orinsheet {

std::optional<CellRange> parse_range(std::string_view text, std::string& problem) {
    const std::size_t colon = text.find(':');
    const std::string_view a = text.substr(0, colon);
    // Without a colon one cell is both corners; a second colon leaves b unparseable.
    const std::string_view b = colon == std::string_view::npos ? a : text.substr(colon + 1);
    const std::optional<CellRef> first = parse_cell_name(a);
    const std::optional<CellRef> last = parse_cell_name(b);
    // Both parses fail alike on empty text, so the empty case is told apart here.
    if (text.empty()) {
        problem = "no range given; write it as A1:D20";
        return std::nullopt;
    }
    if (!first || !last) {
        problem = "bad range \"" + std::string(text.substr(0, 40)) +
                  "\"; write it as A1:D20 (columns A to XFD, rows 1 to 1048576)";
        return std::nullopt;
    }
    CellRange range;
    // Corners are sorted per axis: B1:A2 becomes A1:B2.
    range.first = {std::min(first->row, last->row), std::min(first->column, last->column)};
    range.last = {std::max(first->row, last->row), std::max(first->column, last->column)};
    return range;
}

std::string format_range(const CellRange& range) {
    return format_cell_name(range.first) + ":" + format_cell_name(range.last);
}

}  // namespace orinsheet
