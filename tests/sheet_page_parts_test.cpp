// The page's parts that need no server: its JSON encoders byte for byte, its table of formula
// values, what it refuses, and the names of its downloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheet/page_export.h"
#include "sheet/page_formulas.h"
#include "sheet/page_guard.h"
#include "sheet/page_json.h"

namespace orinsheet {
namespace {

using std::string;

// Builds a range from its two corners, each given as row then column: range(1, 1, 4, 2) is the
// "A1:B4" that the encoders name.
CellRange range(int r1, int c1, int r2, int c2) { return {{r1, c1}, {r2, c2}}; }

TEST(PageJson, CellsGiveTextsAndTheValuesOfFormulas) {
    // Each cell is its position, its text as stored and the number flag kept with it; the lookup
    // below supplies formula values.
    const std::vector<BookCell> cells = {
        {{1, 1}, "42", true},
        {{1, 2}, "=SUM(A1:A3)", false},
        {{2, 1}, "say \"hi\"\n\x01", false},
        {{2, 2}, "=1/0", false},
        {{3, 2}, "=nope(", false},  // kept as a text: no value
        {{4, 2}, "plain", false},   // a value for a cell that is no formula is not shown
    };
    // A ShownValue pairs the value's text with its own number flag; nullopt means the cell has no
    // value to show.
    const ValueLookup values = [](CellRef c) -> std::optional<ShownValue> {
        if (c.row == 1 && c.column == 2) return ShownValue{"6", true};
        if (c.row == 2 && c.column == 2) return ShownValue{"#DIV/0!", false};
        if (c.row == 4 && c.column == 2) return ShownValue{"stale", false};
        return std::nullopt;
    };
    EXPECT_EQ(cells_json(range(1, 1, 4, 2), cells, values, TextEncoding::Auto),
              "{\"range\":\"A1:B4\",\"cells\":["
              "{\"cell\":\"A1\",\"row\":1,\"column\":1,\"text\":\"42\",\"number\":true},"
              "{\"cell\":\"B1\",\"row\":1,\"column\":2,\"text\":\"=SUM(A1:A3)\",\"formula\":true,"
              "\"value\":\"6\",\"number\":true},"
              "{\"cell\":\"A2\",\"row\":2,\"column\":1,\"text\":\"say \\\"hi\\\"\\n\\u0001\","
              "\"number\":false},"
              "{\"cell\":\"B2\",\"row\":2,\"column\":2,\"text\":\"=1/0\",\"formula\":true,"
              "\"value\":\"#DIV/0!\",\"number\":false},"
              "{\"cell\":\"B3\",\"row\":3,\"column\":2,\"text\":\"=nope(\",\"number\":false},"
              "{\"cell\":\"B4\",\"row\":4,\"column\":2,\"text\":\"plain\",\"number\":false}]}\n");
    // An empty cell list still names the range and gives an empty array.
    EXPECT_EQ(cells_json(range(1, 1, 1, 1), {}, values, TextEncoding::Auto),
              "{\"range\":\"A1:A1\",\"cells\":[]}\n");
}

TEST(PageJson, ColumnsErrorsAndStats) {
    // Column 28 is 26 + 2, so "AB". Points are [row, value] pairs, and a missing next row is
    // written as null.
    EXPECT_EQ(column_json(28, {{1, 0.1}, {7, -2e300}}, 8),
              "{\"column\":28,\"letters\":\"AB\",\"points\":[[1,0.1],[7,-2e+300]],\"next\":8}\n");
    EXPECT_EQ(column_json(1, {}, std::nullopt),
              "{\"column\":1,\"letters\":\"A\",\"points\":[],\"next\":null}\n");
    EXPECT_EQ(error_json("bad \"x\"\n"), "{\"error\":\"bad \\\"x\\\"\\n\"}\n");

    PageStats s;
    s.book = "b.db";
    s.feed.datagrams = 5;
    s.feed.datagramsPerSecond = 2.5;
    s.feed.requests = 1;
    s.feed.malformed = 2;
    s.feed.reasons = {{"no @", 2}};
    s.feed.sendColumns = {3, 5};
    s.feed.newest = 9;
    s.cells = 4;
    s.corner = {7, 3};
    s.httpRequests = 11;
    s.readsRunning = 1;
    s.readsMost = 4;
    s.charts = true;
    // Unlike the other encoders, stats_json ends with no newline. The corner {7, 3} is row 7 and
    // column 3, hence lastRow 7, lastColumn 3 and "A1:C7".
    EXPECT_EQ(stats_json(s),
              "{\"book\":\"b.db\",\"seq\":9,\"datagrams\":5,\"datagramsPerSecond\":2.5,"
              "\"cells\":4,\"requests\":1,\"httpRequests\":11,\"malformed\":2,"
              "\"malformedReasons\":[{\"reason\":\"no @\",\"count\":2}],\"lastRow\":7,"
              "\"lastColumn\":3,\"usedRange\":\"A1:C7\",\"sendColumns\":[3,5],"
              "\"reads\":{\"running\":1,\"waiting\":0,\"most\":4},\"charts\":true}");
    // With no corner the used range is an empty string, not A1:A1.
    EXPECT_NE(stats_json(PageStats{}).find("\"usedRange\":\"\""), string::npos);
}

TEST(PageJson, AnEventGivesEachCellsNewestChangeInTheOrderOfLastChanges) {
    const auto change = [](std::uint64_t seq, int row, int column, string text,
                           FeedChange::Kind kind, bool number) {
        FeedChange c;
        c.seq = seq;
        c.cell = {row, column};
        c.text = std::move(text);
        c.kind = kind;
        c.isNumber = number;
        c.commitMs = 1000 + static_cast<std::int64_t>(seq);
        return c;
    };
    std::vector<FeedChange> changes = {
        change(4, 1, 2, "=A1*2", FeedChange::Kind::Formula, false),
        change(5, 1, 1, "3", FeedChange::Kind::Text, true),
        change(6, 1, 2, "6", FeedChange::Kind::Value, true),
        change(7, 2, 1, "", FeedChange::Kind::Text, false),
    };
    changes[1].sent = true;
    changes[3].cut = true;
    // The event's id, seq and commitMs (1000 + 7) come from the newest change, seq 7, while sentMs
    // is the argument. B1's formula at seq 4 gives way to its value at seq 6. Cells appear in the
    // order of their last change: A1 at 5, B1 at 6, A2 at 7. Each array reads row, column, text,
    // number, sent, cut, and kind, where Text is 0 and Value is 2.
    EXPECT_EQ(cells_event(changes, TextEncoding::Auto, 2000),
              "id: 7\nevent: cells\ndata: {\"seq\":7,\"commitMs\":1007,\"sentMs\":2000,"
              "\"cells\":[[1,1,\"3\",1,1,0,0],[1,2,\"6\",1,0,0,2],[2,1,\"\",0,0,1,0]]}\n\n");
}

TEST(PageFormulas, ValuesComeAndGoWithTheirCellsAndColumnsKeepTheirNumbers) {
    FormulaValues table;
    // Each entry gives the cell, whether it is still a formula, the value's text, whether that is
    // a number, and the number.
    table.apply({{{1, 2}, true, "6", true, 6},
                 {{2, 2}, true, "#DIV/0!", false, 0},
                 {{3, 2}, true, "2.5", true, 2.5},
                 {{9, 2}, true, "-1", true, -1}});
    ASSERT_TRUE(table.get({1, 2}));
    EXPECT_EQ(table.get({1, 2})->value, "6");
    EXPECT_FALSE(table.get({1, 1}));
    const auto rows = [](const std::vector<ColumnPoint>& points) {
        string out;
        for (const ColumnPoint& p : points) out += std::to_string(p.row) + ",";
        return out;
    };
    // The arguments are column, first row, limit and whether to take the last ones. B2's "#DIV/0!"
    // is no number, so only rows 1, 3 and 9 count. From row 2 with limit 1 that leaves 3; the last
    // two are 3 and 9.
    EXPECT_EQ(rows(table.column_numbers(2, 1, 10, false)), "1,3,9,");
    EXPECT_EQ(rows(table.column_numbers(2, 2, 1, false)), "3,");
    EXPECT_EQ(rows(table.column_numbers(2, 1, 2, true)), "3,9,");
    EXPECT_EQ(rows(table.column_numbers(3, 1, 10, false)), "");
    // A number that becomes a text leaves the column; a cell that is no formula any more
    // leaves the table.
    table.apply({{{3, 2}, true, "x", false, 0}, {{1, 2}, false, {}, false, 0}});
    EXPECT_FALSE(table.get({1, 2}));
    EXPECT_EQ(table.get({3, 2})->value, "x");
    EXPECT_EQ(rows(table.column_numbers(2, 1, 10, false)), "9,");
    table.apply({{{9, 2}, false, {}, false, 0}});
    EXPECT_EQ(rows(table.column_numbers(2, 1, 10, true)), "");
}

TEST(PageFormulas, MergedPointsAreChosenAsFromOneList) {
    const std::vector<ColumnPoint> book = {{1, 1}, {4, 4}, {6, 6}};
    const std::vector<ColumnPoint> formulas = {{2, 20}, {5, 50}, {9, 90}};
    const struct {
        std::size_t limit;
        bool last;
        const char* rows;
    } cases[] = {{10, false, "1,2,4,5,6,9,"},
                 {3, false, "1,2,4,"},
                 {3, true, "5,6,9,"},
                 {1, true, "9,"},
                 {0, false, ""}};
    for (const auto& c : cases) {
        string rows;
        // Both lists are merged by row before the limit applies: limit 3 takes rows 1, 2 and 4
        // from the front, or 5, 6 and 9 from the back.
        for (const ColumnPoint& p : merge_points(book, formulas, c.limit, c.last)) {
            rows += std::to_string(p.row) + ",";
        }
        EXPECT_EQ(rows, c.rows) << c.limit << " " << c.last;
    }
}

TEST(PageGuard, OnlyTheLoopbackByItsNamesAndTheSameSite) {
    const struct {
        const char* host;
        bool loopback;
    } hosts[] = {{"127.0.0.1", true},        {"localhost:8500", true},
                 {"[::1]:8500", true},       {"127.0.0.1:8501", false},
                 {"evil.example", false},    {"localhost.evil", false},
                 {"127.0.0.1:8500x", false}, {"", false},
                 {"LOCALHOST", false}};
    for (const auto& h : hosts) EXPECT_EQ(loopback_host(h.host, 8500), h.loopback) << h.host;

    using Header = std::optional<std::string>;
    const struct {
        Header site, origin;
        bool cross;
    } requests[] = {
        {std::nullopt, std::nullopt, false},
        {"same-origin", std::nullopt, false},
        {"none", std::nullopt, false},
        {"cross-site", std::nullopt, true},
        {"same-site", std::nullopt, true},  // another port of this machine is another site
        {std::nullopt, "http://127.0.0.1:8500", false},
        {std::nullopt, "http://evil.example", true},
        {std::nullopt, "https://127.0.0.1:8500", true},
        {std::nullopt, "null", true},
        {"same-origin", "http://evil.example", true},
    };
    for (const auto& r : requests) {
        EXPECT_EQ(cross_site(r.site, r.origin, 8500), r.cross)
            << r.site.value_or("-") << " " << r.origin.value_or("-");
    }
}

TEST(PageExport, DownloadsAreNamedAfterTheBookInSafeCharacters) {
    EXPECT_EQ(download_stem("/data/run 7/book.db"), "book");
    // The directory and a trailing ".db" are removed. The quote, semicolon, CR and LF each become
    // '_'.
    EXPECT_EQ(download_stem("b\"a;d\r\n.x.db"), "b_a_d__.x");
    EXPECT_EQ(download_stem(".db"), ".db");
    // A name that would be empty falls back to "orinsheet", while ".db" alone stays as it is.
    EXPECT_EQ(download_stem(""), "orinsheet");
}

}  // namespace
}  // namespace orinsheet
