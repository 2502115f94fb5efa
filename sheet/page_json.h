// The page's JSON answers and events, written by hand: each encoder takes what it shows and
// gives the bytes sent, so that each can be checked on its own.
#ifndef ORINSHEET_PAGE_JSON_H
#define ORINSHEET_PAGE_JSON_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheet/export.h"
#include "sheet/page_book.h"
#include "sheet/page_feed.h"
#include "sheet/page_formulas.h"

namespace orinsheet {

// {"error":"..."}
std::string error_json(const std::string& message);

// The cells of a range (/api/cells). A cell whose text is a formula with a value known to
// `valueOf` gives that value too, and "number" tells whether the value is one.
using ValueLookup = std::function<std::optional<ShownValue>(CellRef)>;
std::string cells_json(const CellRange& range, const std::vector<BookCell>& cells,
                       const ValueLookup& valueOf, TextEncoding encoding);

// The numbers of a column (/api/columns/N); `next` is the row the next page starts at.
std::string column_json(int column, const std::vector<ColumnPoint>& points,
                        std::optional<int> next);

// What the status line shows (/api/stats and the stream's "stats" event).
struct PageStats {
    std::string book;
    FeedStats feed;
    long long cells = 0;
    CellRef corner{0, 0};  // the last row and column in use; 0 in an empty book
    std::uint64_t httpRequests = 0;
    int readsRunning = 0, readsWaiting = 0, readsMost = 0;
    bool charts = false;
};
std::string stats_json(const PageStats& stats);

// One "cells" event of the stream: the newest entry of each cell among `changes` (in order,
// not empty), as [row, column, text, isNumber, sentByS, cut, kind].
std::string cells_event(const std::vector<FeedChange>& changes, TextEncoding encoding,
                        std::int64_t sentMs);

}  // namespace orinsheet

#endif
