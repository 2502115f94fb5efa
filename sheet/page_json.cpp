/*
 * Builds each answer by appending to one string, with json_string, json_integer and json_number
 * doing the escaping and number formatting. Cell texts are converted to UTF-8 with the book's
 * encoding, and other strings with the default. cells_json, column_json and error_json end their
 * body with a newline; stats_json does not, and the /api/stats route adds one. cells_event builds
 * a whole server-sent-events frame, keeping only the last change of each cell.
 */
#include "sheet/page_json.h"

#include <unordered_map>

#include "sheet/json_text.h"

namespace orinsheet {

std::string error_json(const std::string& message) {
    std::string body = "{\"error\":";
    json_string(body, to_utf8(message));
    body += "}\n";
    return body;
}

std::string cells_json(const CellRange& range, const std::vector<BookCell>& cells,
                       const ValueLookup& valueOf, TextEncoding encoding) {
    std::string body = "{\"range\":\"" + format_range(range) + "\",\"cells\":[";
    bool first = true;
    for (const BookCell& c : cells) {
        if (!first) body += ',';
        first = false;
        body += "{\"cell\":\"" + format_cell_name(c.cell) + "\",\"row\":";
        json_integer(body, c.cell.row);
        body += ",\"column\":";
        json_integer(body, c.cell.column);
        body += ",\"text\":";
        json_string(body, to_utf8(c.text, encoding));
        // Only a text starting with '=' is looked up, so empty and plain cells never call valueOf.
        const std::optional<ShownValue> value =
            !c.text.empty() && c.text.front() == '=' ? valueOf(c.cell) : std::nullopt;
        if (value) {
            body += ",\"formula\":true,\"value\":";
            json_string(body, to_utf8(value->value, encoding));
        }
        // A formula with a known value takes the number flag from that value; any other cell takes
        // the cell's own flag.
        const bool number = value ? value->isNumber : c.isNumber;
        body += number ? ",\"number\":true}" : ",\"number\":false}";
    }
    body += "]}\n";
    return body;
}

std::string column_json(int column, const std::vector<ColumnPoint>& points,
                        std::optional<int> next) {
    std::string body = "{\"column\":";
    json_integer(body, column);
    // Each point goes out as a [row, value] pair.
    body += ",\"letters\":\"" + column_letters(column) + "\",\"points\":[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) body += ',';
        body += '[';
        json_integer(body, points[i].row);
        body += ',';
        json_number(body, points[i].value);
        body += ']';
    }
    body += "],\"next\":";
    // null tells the page there is no next page.
    if (next) {
        json_integer(body, *next);
    } else {
        body += "null";
    }
    body += "}\n";
    return body;
}

namespace {

void counted_reasons(std::string& body, const FeedStats& s) {
    body += ",\"malformedReasons\":[";
    // Reasons keep the order of s.reasons, each with its count.
    for (std::size_t i = 0; i < s.reasons.size(); ++i) {
        if (i > 0) body += ',';
        body += "{\"reason\":";
        json_string(body, to_utf8(s.reasons[i].first));
        body += ",\"count\":";
        json_integer(body, static_cast<long long>(s.reasons[i].second));
        body += '}';
    }
    body += ']';
}

}  // namespace

std::string stats_json(const PageStats& stats) {
    const FeedStats& s = stats.feed;
    std::string body = "{\"book\":";
    json_string(body, to_utf8(stats.book));
    body += ",\"seq\":";
    json_integer(body, static_cast<long long>(s.newest));
    body += ",\"datagrams\":";
    json_integer(body, static_cast<long long>(s.datagrams));
    body += ",\"datagramsPerSecond\":";
    json_number(body, s.datagramsPerSecond);
    body += ",\"cells\":";
    json_integer(body, stats.cells);
    body += ",\"requests\":";
    json_integer(body, static_cast<long long>(s.requests));
    body += ",\"httpRequests\":";
    json_integer(body, static_cast<long long>(stats.httpRequests));
    body += ",\"malformed\":";
    json_integer(body, static_cast<long long>(s.malformed));
    counted_reasons(body, s);
    body += ",\"lastRow\":";
    json_integer(body, stats.corner.row);
    body += ",\"lastColumn\":";
    json_integer(body, stats.corner.column);
    body += ",\"usedRange\":\"";
    // An empty book, whose corner is 0, gives an empty usedRange; otherwise it is "A1:" followed
    // by the corner's name.
    if (stats.corner.row > 0 && stats.corner.column > 0) {
        body += "A1:" + format_cell_name(stats.corner);
    }
    body += "\",\"sendColumns\":[";
    for (std::size_t i = 0; i < s.sendColumns.size(); ++i) {
        if (i > 0) body += ',';
        json_integer(body, s.sendColumns[i]);
    }
    body += "],\"reads\":{\"running\":";
    json_integer(body, stats.readsRunning);
    body += ",\"waiting\":";
    json_integer(body, stats.readsWaiting);
    body += ",\"most\":";
    json_integer(body, stats.readsMost);
    body += "},\"charts\":";
    body += stats.charts ? "true" : "false";
    body += '}';
    return body;
}

std::string cells_event(const std::vector<FeedChange>& changes, TextEncoding encoding,
                        std::int64_t sentMs) {
    // The same row-major key as FormulaValues::key, unique per cell while column is at most
    // kMaxColumn.
    const auto key = [](CellRef cell) {
        return static_cast<long long>(cell.row) * (kMaxColumn + 1) + cell.column;
    };
    std::unordered_map<long long, std::size_t> lastIndex;
    lastIndex.reserve(changes.size());
    // Later entries overwrite earlier ones, so each cell maps to its last index. For changes A1,
    // B1, A1, A1 maps to 2 and B1 to 1.
    for (std::size_t i = 0; i < changes.size(); ++i) lastIndex[key(changes[i].cell)] = i;
    // changes.back() requires a non-empty list. The event's id and seq are those of the last
    // change.
    std::string out = "id: " + std::to_string(changes.back().seq) + "\nevent: cells\ndata: {";
    out += "\"seq\":" + std::to_string(changes.back().seq);
    out += ",\"commitMs\":" + std::to_string(changes.back().commitMs);
    out += ",\"sentMs\":" + std::to_string(sentMs);
    out += ",\"cells\":[";
    bool first = true;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const FeedChange& c = changes[i];
        // Skips any entry that a later change of the same cell replaces. Output keeps the order of
        // the last occurrences: B1 then A1 in the example above.
        if (lastIndex[key(c.cell)] != i) continue;
        if (!first) out += ',';
        first = false;
        out += '[';
        json_integer(out, c.cell.row);
        out += ',';
        json_integer(out, c.cell.column);
        out += ',';
        json_string(out, to_utf8(c.text, encoding));
        out += c.isNumber ? ",1" : ",0";
        out += c.sent ? ",1" : ",0";
        // The trailing comma here separates the cut flag from kind.
        out += c.cut ? ",1," : ",0,";
        json_integer(out, static_cast<int>(c.kind));
        out += ']';
    }
    // The blank line ends the event in the server-sent-events format.
    out += "]}\n\n";
    return out;
}

}  // namespace orinsheet
