/*
 * Implements the queue of waiting writes with two lookups beside it, one for the latest text per
 * cell and one for each column's last row, each stamped with the sequence number of the write that
 * set it; pop uses that stamp to tell whether a lookup entry still belongs to the write leaving
 * the queue.
 */
#include "sheet/pending.h"

#include <algorithm>

namespace orinsheet {

bool PendingWrites::has_room(std::size_t extraBytes, std::size_t othersCount,
                             std::size_t othersBytes) const {
    // The +1 counts the one new datagram: with a count limit of 1000000, 999999 waiting and none
    // elsewhere, 999999+0+1 fits.
    return writes_.size() + othersCount + 1 <= limits_.count &&
           bytes_ + othersBytes + extraBytes <= limits_.bytes;
}

std::optional<std::string_view> PendingWrites::text(CellRef cell) const {
    const auto found = cells_.find(key(cell));
    if (found == cells_.end()) return std::nullopt;
    return std::string_view(found->second.entry->write.text);
}

std::optional<int> PendingWrites::last_row(int column) const {
    const auto found = columns_.find(column);
    if (found == columns_.end()) return std::nullopt;
    return found->second.lastRow;
}

void PendingWrites::push(CellRef cell, std::string text, int lastRowBefore, bool formula) {
    const std::uint64_t sequence = nextSequence_++;
    bytes_ += text.size();
    writes_.push_back(Entry{Write{cell, std::move(text), formula}, sequence});
    // The pointer stays valid because push_back on a deque keeps existing elements in place.
    cells_[key(cell)] = Latest{sequence, &writes_.back()};
    // Writing row 4 when the column ended at row 10 keeps 10.
    columns_[cell.column] = ColumnEnd{sequence, std::max(lastRowBefore, cell.row)};
}

void PendingWrites::pop(std::size_t n) {
    n = std::min(n, writes_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& oldest = writes_.front();
        const auto cell = cells_.find(key(oldest.write.cell));
        // A later write to the same cell has a higher sequence, so its entry stays.
        if (cell != cells_.end() && cell->second.sequence == oldest.sequence) cells_.erase(cell);
        const auto column = columns_.find(oldest.write.cell.column);
        if (column != columns_.end() && column->second.sequence == oldest.sequence) {
            columns_.erase(column);
        }
        bytes_ -= oldest.write.text.size();
        writes_.pop_front();
    }
}

}  // namespace orinsheet
