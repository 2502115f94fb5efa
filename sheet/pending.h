// Writes that arrived but are not in the book yet, in arrival order, and what they make of the
// sheet: the server answers requests from here first, then from the book, so that an answer
// reflects every write that came before it even while the book is busy.
#ifndef ORINSHEET_PENDING_H
#define ORINSHEET_PENDING_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sheet/cell_name.h"

namespace orinsheet {

// How much may wait in memory: datagrams, and the bytes of their values.
struct PendingLimits {
    std::size_t count = 1000000;
    std::size_t bytes = std::size_t{256} << 20;
};

class PendingWrites {
public:
    using Limits = PendingLimits;

    struct Write {
        CellRef cell;
        std::string text;      // empty: the write clears the cell
        bool formula = false;  // the formula engine took the text as a formula
    };

    explicit PendingWrites(Limits limits = {}) : limits_(limits) {}
    PendingWrites(const PendingWrites&) = delete;
    PendingWrites& operator=(const PendingWrites&) = delete;

    const Limits& limits() const { return limits_; }
    std::size_t size() const { return writes_.size(); }
    bool empty() const { return writes_.empty(); }
    // Bytes of the values waiting.
    std::size_t bytes() const { return bytes_; }
    // True when `extraCount` more datagrams with `extraBytes` value bytes would still keep
    // everything that waits, these and `others` waiting elsewhere, within the limits.
    bool has_room(std::size_t extraBytes, std::size_t othersCount = 0,
                  std::size_t othersBytes = 0) const;

    // The text that the latest waiting write gives the cell (empty when it clears it), or nothing
    // when no write to the cell waits.
    std::optional<std::string_view> text(CellRef cell) const;
    // The column's last row with the waiting writes counted, or nothing when none touches it.
    std::optional<int> last_row(int column) const;

    // Queues a write behind the others. `lastRowBefore` is the column's last row before it,
    // counting the book and the writes already waiting.
    void push(CellRef cell, std::string text, int lastRowBefore, bool formula = false);
    // The i-th oldest write.
    const Write& operator[](std::size_t i) const { return writes_[i].write; }
    // Forgets the n oldest writes, once they are in the book.
    void pop(std::size_t n);

private:
    struct Entry {
        Write write;
        std::uint64_t sequence;
    };
    // The latest waiting write to a cell, and a column's last row, each with the sequence
    // number of the write that set it: when that write goes into the book, the book says the
    // same and the entry goes.
    struct Latest {
        std::uint64_t sequence;
        const Entry* entry;
    };
    struct ColumnEnd {
        std::uint64_t sequence;
        int lastRow;
    };
    static std::uint64_t key(CellRef cell) {
        return (static_cast<std::uint64_t>(cell.row) << 16) |
               static_cast<std::uint64_t>(cell.column);
    }

    Limits limits_;
    std::deque<Entry> writes_;  // a deque keeps its elements in place as both ends move
    std::unordered_map<std::uint64_t, Latest> cells_;
    std::unordered_map<int, ColumnEnd> columns_;
    std::uint64_t nextSequence_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace orinsheet

#endif
