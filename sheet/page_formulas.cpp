/*
 * Keeps the page's copy of the formula values the server reports, in two tables under one mutex.
 * values_ maps a row-major cell key to the shown text, and numbers_ holds the numeric values per
 * column in row order for column reads. apply and forget_plain are the writers, and each calls
 * forget_number with the lock already held; get and column_numbers only read. merge_points joins a
 * list from the book with a list from here into one row-ordered, limited list.
 */
#include "sheet/page_formulas.h"

#include <algorithm>
#include <iterator>

namespace orinsheet {

// An empty batch returns before taking the lock.
void FormulaValues::apply(const std::vector<FormulaValue>& values) {
    if (values.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const FormulaValue& v : values) {
        // The old number goes first, so a formula whose value is now text keeps no stale number in
        // numbers_.
        forget_number(v.cell);
        if (!v.formula) {
            values_.erase(key(v.cell));
            continue;
        }
        values_[key(v.cell)] = ShownValue{v.value, v.isNumber};
        if (v.isNumber) numbers_[v.cell.column][v.cell.row] = v.number;
    }
}

void FormulaValues::forget_plain(const std::vector<CellChange>& committed) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With no formula values stored, no plain commit can erase anything, so the scan over the
    // changes is skipped.
    if (values_.empty()) return;  // a flood of plain values into a book without formulas
    for (const CellChange& c : committed) {
        if (c.formula) continue;
        forget_number(c.cell);
        values_.erase(key(c.cell));
    }
}

void FormulaValues::forget_number(CellRef cell) {
    const auto column = numbers_.find(cell.column);
    if (column == numbers_.end()) return;
    column->second.erase(cell.row);
    // An emptied column is dropped, so numbers_ never keeps empty row maps and column_numbers can
    // stop at find.
    if (column->second.empty()) numbers_.erase(column);
}

std::optional<ShownValue> FormulaValues::get(CellRef cell) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = values_.find(key(cell));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::vector<ColumnPoint> FormulaValues::column_numbers(int column, int fromRow, std::size_t limit,
                                                       bool last) const {
    std::vector<ColumnPoint> points;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = numbers_.find(column);
    if (found == numbers_.end()) return points;
    const std::map<int, double>& rows = found->second;
    if (last) {
        // Walks back from the highest row until limit points are taken, then reverses them into
        // row order. With rows 2, 5 and 9 and a limit of 2, it collects 9 and 5 and returns 5 and
        // 9.
        for (auto it = rows.rbegin(); it != rows.rend() && points.size() < limit; ++it) {
            points.push_back({it->first, it->second});
        }
        std::reverse(points.begin(), points.end());
    } else {
        // Starts at the first row at or after fromRow. A fromRow past every row gives an empty
        // list.
        for (auto it = rows.lower_bound(fromRow); it != rows.end() && points.size() < limit; ++it) {
            points.push_back({it->first, it->second});
        }
    }
    return points;
}

std::vector<ColumnPoint> merge_points(const std::vector<ColumnPoint>& a,
                                      const std::vector<ColumnPoint>& b, std::size_t limit,
                                      bool last) {
    std::vector<ColumnPoint> all;
    all.reserve(a.size() + b.size());
    // Both inputs are in row order, so std::merge gives one row-ordered list; no row is in both.
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all),
               [](const ColumnPoint& x, const ColumnPoint& y) { return x.row < y.row; });
    if (all.size() <= limit) return all;
    if (last)
        return std::vector<ColumnPoint>(all.end() - static_cast<std::ptrdiff_t>(limit), all.end());
    all.resize(limit);
    return all;
}

}  // namespace orinsheet
