// A1 cell names: column letters A..XFD followed by a row number 1..1048576.
#ifndef ORINSHEET_CELL_NAME_H
#define ORINSHEET_CELL_NAME_H

#include <optional>
#include <string>
#include <string_view>

namespace orinsheet {

constexpr int kMaxColumn = 16384;  // XFD
constexpr int kMaxRow = 1048576;

// 1-based row and column, as a spreadsheet numbers them.
struct CellRef {
    int row = 1;
    int column = 1;
    bool operator==(const CellRef& other) const {
        return row == other.row && column == other.column;
    }
};

// "A" -> 1, "Z" -> 26, "AA" -> 27, "XFD" -> 16384; letters of either case. Nothing for an empty
// text, other characters or a column past XFD.
std::optional<int> column_number(std::string_view letters);

// 1 -> "A", 28 -> "AB"; the column must lie in 1..kMaxColumn.
std::string column_letters(int column);

// "B7" -> row 7, column 2. The row has no sign and no leading zero; nothing may surround the name.
std::optional<CellRef> parse_cell_name(std::string_view name);

// Row 7, column 2 -> "B7".
std::string format_cell_name(CellRef cell);

}  // namespace orinsheet

#endif
