/*
 * Converts between A1 cell names and 1-based row and column numbers, reading column letters as
 * base 26 with digits 1 to 26 and rows as decimals, each bounded by kMaxColumn and kMaxRow.
 */
#include "sheet/cell_name.h"

namespace orinsheet {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int letter_value(char c) { return (c >= 'a' ? c - 'a' : c - 'A') + 1; }

}  // namespace

std::optional<int> column_number(std::string_view letters) {
    // Three letters reach XFD; more could only overflow the check below.
    if (letters.empty() || letters.size() > 3) return std::nullopt;
    int column = 0;
    for (char c : letters) {
        if (!is_letter(c)) return std::nullopt;
        // Digits run 1..26 with no zero: AB gives 1*26+2 = 28.
        column = column * 26 + letter_value(c);
    }
    if (column > kMaxColumn) return std::nullopt;
    return column;
}

std::string column_letters(int column) {
    std::string letters;
    while (column > 0) {
        // Subtracting 1 first makes Z one digit: 26 gives digit 25, Z, then (26-1)/26 = 0 ends the
        // loop.
        const int digit = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

std::optional<CellRef> parse_cell_name(std::string_view name) {
    std::size_t split = 0;
    while (split < name.size() && is_letter(name[split])) ++split;
    const std::optional<int> column = column_number(name.substr(0, split));
    if (!column) return std::nullopt;
    const std::string_view digits = name.substr(split);
    // Seven digits reach 1048576; a leading zero would give one cell two names.
    if (digits.empty() || digits.size() > 7 || digits[0] == '0') return std::nullopt;
    int row = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        row = row * 10 + (c - '0');
    }
    if (row > kMaxRow) return std::nullopt;
    return CellRef{row, *column};
}

std::string format_cell_name(CellRef cell) {
    return column_letters(cell.column) + std::to_string(cell.row);
}

}  // namespace orinsheet
