// orinsheet's parts on their own: cell names, the datagram parser, number texts, CSV fields, the
// UTF-8 conversion for .xlsx, the SQLite book and the stop signals.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sheet/book_snapshot.h"
#include "sheet/cell_name.h"
#include "sheet/csv_export.h"
#include "sheet/datagram_parser.h"
#include "sheet/decimal.h"
#include "sheet/export.h"
#include "sheet/log_line.h"
#include "sheet/page_book.h"
#include "sheet/pending.h"
#include "sheet/stop_signals.h"
#include "sheet/store.h"
#include "sheet/xlsx_export.h"
#include "tests/sheet_process.h"
#include "tests/support/book_lock_holder.h"
#include "tests/support/datagram_text.h"
#include "tests/support/table_file.h"

using namespace orinsheet;

namespace {

TEST(SheetCellName, ColumnsBothWays) {
    const struct {
        const char* letters;
        int number;
    } cases[] = {{"A", 1},    {"Z", 26},    {"AA", 27},     {"AZ", 52}, {"BA", 53},
                 {"ZZ", 702}, {"AAA", 703}, {"XFD", 16384}, {"IV", 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(column_number(c.letters), c.number) << c.letters;
        EXPECT_EQ(column_letters(c.number), c.letters) << c.number;
    }
    EXPECT_EQ(column_number("xfd"), 16384);
    for (int column = 1; column <= kMaxColumn; ++column) {
        ASSERT_EQ(column_number(column_letters(column)), column);
    }
    for (const char* bad : {"", "XFE", "ZZZ", "AAAA", "A1", "@", "[", "`", "{"}) {
        EXPECT_EQ(column_number(bad), std::nullopt) << bad;
    }
}

TEST(SheetCellName, ParseAndFormat) {
    const struct {
        const char* name;
        std::optional<CellRef> cell;
    } cases[] = {
        {"A1", CellRef{1, 1}},
        {"B7", CellRef{7, 2}},
        {"b7", CellRef{7, 2}},
        {"C12", CellRef{12, 3}},
        {"XFD1048576", CellRef{1048576, 16384}},
        {"AB12345", CellRef{12345, 28}},
        {"A1048577", std::nullopt},
        {"XFE1", std::nullopt},
        {"A0", std::nullopt},
        {"A01", std::nullopt},
        {"A-1", std::nullopt},
        {"A", std::nullopt},
        {"7", std::nullopt},
        {"", std::nullopt},
        {" A1", std::nullopt},
        {"A1 ", std::nullopt},
        {"A1B", std::nullopt},
        {"$A$1", std::nullopt},
        {"A99999999999", std::nullopt},
        {"A1@", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_cell_name(c.name), c.cell) << c.name;
    }
    EXPECT_EQ(format_cell_name({7, 2}), "B7");
    EXPECT_EQ(format_cell_name({1048576, 16384}), "XFD1048576");
}

// The table both peers read, of every kind and every reason.
TEST(SheetDatagram, Table) {
    const auto rows = table_rows("datagram_cases.txt");
    EXPECT_GE(rows.size(), 60u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u) << row[0];
        EXPECT_EQ(parsed(unescaped(row[0])), row[1]) << row[0];
    }
}

// Ports, counts and send numbers are all read by read_decimal.
TEST(SheetDecimal, DigitsInTheRangeAndNothingElse) {
    const struct {
        const char* text;
        long long low, high;
        Sign sign;
        Decimal result;
        long long value;
    } cases[] = {
        {"0", 0, 65535, Sign::None, Decimal::Read, 0},
        {"65535", 0, 65535, Sign::None, Decimal::Read, 65535},
        {"00080", 0, 65535, Sign::None, Decimal::Read, 80},
        {"65536", 0, 65535, Sign::None, Decimal::OutOfRange, 0},
        {"", 0, 65535, Sign::None, Decimal::Empty, 0},
        {"-1", 0, 65535, Sign::None, Decimal::NotDecimal, 0},
        {"+1", 0, 65535, Sign::None, Decimal::NotDecimal, 0},
        {" 1", 0, 65535, Sign::None, Decimal::NotDecimal, 0},
        {"1 ", 0, 65535, Sign::None, Decimal::NotDecimal, 0},
        {"1.0", 0, 65535, Sign::None, Decimal::NotDecimal, 0},
        {"0x10", 0, 65535, Sign::None, Decimal::NotDecimal, 0},
        {"-1", 1, 16384, Sign::MinusTaken, Decimal::OutOfRange, 0},
        {"-0", 0, 5, Sign::MinusTaken, Decimal::Read, 0},
        {"-7", -10, 10, Sign::MinusTaken, Decimal::Read, -7},
        {"-", 1, 16384, Sign::MinusTaken, Decimal::NotDecimal, 0},
        {"--1", 1, 16384, Sign::MinusTaken, Decimal::NotDecimal, 0},
        {"16384", 1, 16384, Sign::MinusTaken, Decimal::Read, 16384},
        // Digits without end never overflow into the range.
        {"99999999999999999999999999999999", 1, 16384, Sign::None, Decimal::OutOfRange, 0},
        {"18446744073709568385", 1, 16384, Sign::None, Decimal::OutOfRange, 0},
        {"-99999999999999999999999999999999", -5, 5, Sign::MinusTaken, Decimal::OutOfRange, 0},
        {"999999999", 0, 999999999, Sign::None, Decimal::Read, 999999999},
    };
    for (const auto& c : cases) {
        long long value = 0;
        EXPECT_EQ(read_decimal(c.text, c.low, c.high, value, c.sign), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(SheetDatagram, PrintableEscapesAndCuts) {
    EXPECT_EQ(printable("a b@c"), "a b@c");
    EXPECT_EQ(printable(std::string("\x83\x65\0\n\\", 5)), "\\x83e\\x00\\x0a\\x5c");
    EXPECT_EQ(printable(std::string(100, 'x'), 80), std::string(80, 'x') + "...");
}

TEST(SheetNumberText, Table) {
    for (const char* number : {"42", "2.50", "-3", "+7", "0", "0.5", ".5", "5.", "1e3", "1E-3",
                               "-2.5e+10", "007", "1e308"}) {
        EXPECT_TRUE(is_number_text(number)) << number;
    }
    for (const char* text : {"",    "-",     "+",      ".",     "e3",    "1e",   "1e+",
                             " 1",  "1 ",    "1,5",    "0x10",  "inf",   "-INF", "nan",
                             "NAN", "1e999", "-1e999", "12abc", "1.2.3", "--1",  "\x82\x4f"}) {
        EXPECT_FALSE(is_number_text(text)) << text;
    }
}

TEST(SheetCsv, FieldQuoting) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a b", "a b"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"a@b", "a@b"},
        {"\x83\x65\x83\x58", "\x83\x65\x83\x58"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

// Texts that a spreadsheet would run as formulas get an apostrophe; numbers and --raw do not.
TEST(SheetCsv, FormulaTextsGetAnApostrophe) {
    const struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+1", "+1"},
        {"+1+1", "'+1+1"},
        {"-3", "-3"},
        {"-2.5e+10", "-2.5e+10"},
        {"-", "'-"},
        {"-inf", "'-inf"},
        {"--1", "'--1"},
        {"@SUM(1)", "'@SUM(1)"},
        {"\rx", "\"'\rx\""},
        {"=a,b", "\"'=a,b\""},
        {"a=b", "a=b"},
        {"'=1", "'=1"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
    EXPECT_EQ(csv_field("=1+2", true), "=1+2");
    EXPECT_EQ(csv_field("=a,b", true), "\"=a,b\"");
    EXPECT_EQ(csv_field("@SUM(1)", true), "@SUM(1)");
}

// The table that orincalc's CSV files are checked against too: what importers drop in front of
// a formula (NUL, byte order mark, blanks, control bytes), full-width signs, and texts that an
// importer splitting on tabs or semicolons would take apart.
TEST(SheetCsv, FormulasBehindWhatImportersDropAreEscapedToo) {
    std::ifstream table(std::string(ORINLINK_TEST_DATA) + "/csv_formula_cases.txt");
    ASSERT_TRUE(table) << "cannot read csv_formula_cases.txt";
    std::string line;
    int cases = 0;
    while (std::getline(table, line)) {
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        const std::string text = unescaped(line.substr(0, tab));
        EXPECT_EQ(csv_field(text), unescaped(line.substr(tab + 1))) << line;
        EXPECT_EQ(csv_field(text, true).find('\''), text.find('\'')) << "raw: " << line;
        ++cases;
    }
    EXPECT_GE(cases, 30);
}

// One table for both peers: what each encoding rule makes of ambiguous bytes (half-width
// katakana that is valid UTF-8, UTF-8 read as Shift-JIS, lone lead bytes).
TEST(SheetText, EncodingsReadTheTableOfBothPeers) {
    std::ifstream table(std::string(ORINLINK_TEST_DATA) + "/encoding_cases.txt");
    ASSERT_TRUE(table) << "cannot read encoding_cases.txt";
    std::string line;
    int cases = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        const std::optional<TextEncoding> encoding =
            parse_encoding(line.substr(first + 1, second - first - 1));
        ASSERT_TRUE(encoding) << line;
        EXPECT_EQ(to_utf8(unescaped(line.substr(0, first)), *encoding),
                  unescaped(line.substr(second + 1)))
            << line;
        ++cases;
    }
    EXPECT_GE(cases, 27);
    EXPECT_FALSE(parse_encoding("sjis"));
    EXPECT_FALSE(parse_encoding(""));
}

// The number format that shows a number's text as it came, or why none can.
TEST(SheetXlsx, NumberFormatsShowTheReceivedText) {
    using Kind = XlsxNumber::Kind;
    const struct {
        const char* text;
        Kind kind;
        const char* format;
        double value;
    } cases[] = {
        {"42", Kind::Formatted, "00", 42},
        {"2.50", Kind::Formatted, "0.00", 2.5},
        {"0001", Kind::Formatted, "0000", 1},
        {"0", Kind::Formatted, "0", 0},
        {"-3", Kind::Formatted, "0", -3},  // the minus is Excel's own
        {"+7", Kind::Formatted, "\\+0", 7},
        {"-0", Kind::Formatted, "\\-0", 0},
        {"-0.00", Kind::Formatted, "\\-0.00", 0},
        {"+0.0", Kind::Formatted, "\\+0.0", 0},
        {".5", Kind::Formatted, "#.0", 0.5},
        {"-.25", Kind::Formatted, "#.00", -0.25},
        {"5.", Kind::Formatted, "0\\.", 5},
        {"1e3", Kind::Formatted, "0e-0", 1000},
        {"1E-3", Kind::Formatted, "0E-0", 0.001},
        {"-2.5e+10", Kind::Formatted, "0.0e+00", -2.5e10},
        {"1.50e03", Kind::Formatted, "0.00e-00", 1500},
        {"1.5E+300", Kind::Formatted, "0.0E+000", 1.5e300},
        {"100000000000000000000", Kind::Formatted, "000000000000000000000", 1e20},
        {"123456789012345", Kind::Formatted, "000000000000000", 123456789012345},
        // Scientific formats show one non-zero digit before the point, and "E-" no "-0".
        {"15e2", Kind::General, "", 1500},
        {"0.5e3", Kind::General, "", 500},
        {"0e5", Kind::General, "", 0},
        {"1e-0", Kind::General, "", 1},
        {"0.0000000000000000000000000000001", Kind::General, "", 1e-31},
        // More than 15 significant digits, or beyond Excel's range: no cell holds the number.
        {"1234567890123456", Kind::Text, "", 0},
        {"0.1234567890123456", Kind::Text, "", 0},
        {"1e-400", Kind::Text, "", 0},
        {"1e308", Kind::Text, "", 0},
    };
    for (const auto& c : cases) {
        const XlsxNumber n = xlsx_number(c.text);
        EXPECT_EQ(n.kind, c.kind) << c.text;
        EXPECT_EQ(n.format, c.format) << c.text;
        if (c.kind != Kind::Text) {
            EXPECT_EQ(n.value, c.value) << c.text;
        }
    }
    EXPECT_FALSE(std::signbit(xlsx_number("-0.0").value));
}

TEST(SheetXlsx, TextsBecomeUtf8) {
    EXPECT_EQ(to_utf8("plain"), "plain");
    // Already UTF-8 ("テスト") stays as it is.
    EXPECT_EQ(to_utf8("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"),
              "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88");
    // The same word in code page 932.
    EXPECT_EQ(to_utf8("\x83\x65\x83\x58\x83\x67"), "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88");
    // A lone lead byte at the end cannot be decoded.
    EXPECT_EQ(to_utf8("a\x83"), "a\xef\xbf\xbd");
}

class SheetStore : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string book = dir.file("book.db");
};

TEST_F(SheetStore, SetAppendGetAndReopen) {
    {
        Store store(book, Store::Mode::ReadWrite);
        store.begin();
        store.set({7, 2}, "2.50");
        EXPECT_EQ(store.append(1, "a"), (CellRef{1, 1}));
        EXPECT_EQ(store.append(1, "b"), (CellRef{2, 1}));
        store.set({5, 1}, "x");  // an input below the last row moves the column's end
        EXPECT_EQ(store.append(1, "c"), (CellRef{6, 1}));
        store.set({3, 1}, "y");                           // an input above it does not
        EXPECT_EQ(store.append(1, ""), (CellRef{7, 1}));  // an empty value still takes its row
        EXPECT_EQ(store.append(1, "d"), (CellRef{8, 1}));
        store.set({1, 1}, "");  // an empty input clears the cell
        store.commit();
        // A batch that is rolled back leaves no trace.
        store.begin();
        store.set({9, 9}, "gone");
        EXPECT_EQ(store.append(1, "gone"), (CellRef{9, 1}));
        store.rollback();
    }
    Store store(book, Store::Mode::ReadOnly);
    std::vector<std::string> cells;
    store.for_each([&](CellRef cell, const std::string& text, bool isNumber) {
        cells.push_back(format_cell_name(cell) + "=" + text + (isNumber ? " (number)" : ""));
    });
    EXPECT_EQ(cells, (std::vector<std::string>{"A2=b", "A3=y", "A5=x", "A6=c", "B7=2.50 (number)",
                                               "A8=d"}));
    EXPECT_EQ(store.get({7, 2}), "2.50");
    EXPECT_EQ(store.get({1, 1}), "");
    EXPECT_EQ(store.get({9, 9}), "");
}

TEST_F(SheetStore, KeepsBytesAsTheyCame) {
    const std::string bytes("a\0b\x83\x65@\xff", 7);
    {
        Store store(book, Store::Mode::ReadWrite);
        store.begin();
        store.set({1, 1}, bytes);
        store.commit();
    }
    Store store(book, Store::Mode::ReadOnly);
    EXPECT_EQ(store.get({1, 1}), bytes);
}

TEST_F(SheetStore, FullColumnTakesNoMore) {
    Store store(book, Store::Mode::ReadWrite);
    store.begin();
    store.set({kMaxRow, 3}, "last");
    EXPECT_EQ(store.append(3, "more"), std::nullopt);
    store.commit();
    EXPECT_EQ(store.get({kMaxRow, 3}), "last");
}

TEST_F(SheetStore, ReadOnlyNeedsAnExistingBook) {
    EXPECT_THROW(Store(dir.file("missing.db"), Store::Mode::ReadOnly), StoreError);
}

// Writes waiting for the book: what a request sees, the column ends that sends build on, and
// the entries that go once the book holds their writes.
TEST(SheetPending, RequestsSeeTheLatestWaitingWrite) {
    PendingWrites pending;
    EXPECT_EQ(pending.text({1, 1}), std::nullopt);
    EXPECT_EQ(pending.last_row(1), std::nullopt);
    pending.push({1, 1}, "a", 0);      // A1, column A ended at row 0
    pending.push({100, 1}, "far", 1);  // A100
    pending.push({5, 1}, "mid", 100);  // A5 leaves the column's end at 100
    pending.push({1, 1}, "", 100);     // A1 cleared
    pending.push({2, 2}, "b", 7);      // B2 below a column that ended at row 7 in the book
    EXPECT_EQ(pending.text({1, 1}), "");
    EXPECT_EQ(pending.text({100, 1}), "far");
    EXPECT_EQ(pending.text({2, 1}), std::nullopt);
    EXPECT_EQ(pending.last_row(1), 100);
    EXPECT_EQ(pending.last_row(2), 7);
    EXPECT_EQ(pending.size(), 5u);
    EXPECT_EQ(pending.bytes(), 8u);
    EXPECT_EQ(pending[1].text, "far");

    // A1's first write goes into the book; the later clearing still waits.
    pending.pop(1);
    EXPECT_EQ(pending.text({1, 1}), "");
    pending.pop(2);  // A100 and A5 are in the book; A1's clearing still ends column A
    EXPECT_EQ(pending.text({100, 1}), std::nullopt);
    EXPECT_EQ(pending.text({5, 1}), std::nullopt);
    EXPECT_EQ(pending.last_row(1), 100);
    pending.pop(1);
    EXPECT_EQ(pending.text({1, 1}), std::nullopt);
    EXPECT_EQ(pending.last_row(1), std::nullopt);  // the book knows column A's end now
    EXPECT_EQ(pending.last_row(2), 7);
    pending.pop(10);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(pending.bytes(), 0u);
    EXPECT_EQ(pending.last_row(2), std::nullopt);
}

TEST(SheetPending, RoomIsBoundedByCountAndBytes) {
    PendingWrites pending(PendingLimits{3, 10});
    EXPECT_TRUE(pending.has_room(10));
    EXPECT_FALSE(pending.has_room(11));
    pending.push({1, 1}, "12345", 0);
    EXPECT_TRUE(pending.has_room(5));
    EXPECT_FALSE(pending.has_room(6));
    EXPECT_FALSE(pending.has_room(1, 0, 5));  // 5 more bytes wait elsewhere
    pending.push({2, 1}, "", 1);
    EXPECT_TRUE(pending.has_room(0));
    EXPECT_FALSE(pending.has_room(0, 1, 0));  // one more datagram waits elsewhere
    pending.push({3, 1}, "", 2);
    EXPECT_FALSE(pending.has_room(0));
    pending.pop(1);
    EXPECT_TRUE(pending.has_room(10));
}

// A long read (as an export makes) of the book itself, or of the copy that exports now read:
// true when a checkpoint of the book's whole write-ahead log still succeeds meanwhile, with a
// datagram's write arriving after the read began.
bool checkpoint_succeeds_during_a_read_of(const std::string& read, Store& book,
                                          const std::string& bookPath) {
    book.begin();
    book.set({2, 3}, "before the read");  // the log holds writes when the read begins
    book.commit();
    sqlite3* reader = nullptr;
    sqlite3_open(read.c_str(), &reader);
    sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM cells;", nullptr, nullptr, nullptr);
    book.begin();
    book.set({1, 3}, "while the export reads");
    book.commit();
    sqlite3* db = nullptr;
    sqlite3_open(bookPath.c_str(), &db);
    // A connection knows the book's log once it has read the book.
    sqlite3_exec(db, "SELECT count(*) FROM cells", nullptr, nullptr, nullptr);
    int logged = -1;
    int moved = -2;
    const int status =
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &moved);
    sqlite3_close(db);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    return status == SQLITE_OK && logged >= 0 && logged == moved;
}

// An export's copy of the book: every cell as it stood, taken in one read that has ended when
// the copy is made, so that the book's write-ahead log can be taken in while the copy is read
// for as long as an export takes. A long read of the book itself blocks that, and the log grew
// with every datagram stored meanwhile.
TEST(SheetSnapshot, ExportsReadACopyThatHoldsNoReadOfTheBook) {
    ScratchDir dir;
    const std::string book = dir.file("book.db");
    Store store(book, Store::Mode::ReadWrite);
    store.begin();
    for (int row = 1; row <= 2000; ++row) store.set({row, 1}, std::to_string(row));
    store.commit();
    ASSERT_EQ(snapshot_book(book, dir.file("copy.db")), "");
    store.begin();
    store.set({1, 2}, "after the copy");
    store.commit();
    {
        Store copy(dir.file("copy.db"), Store::Mode::ReadOnly);
        EXPECT_EQ(copy.get({2000, 1}), "2000");
        EXPECT_EQ(copy.get({1, 2}), "");
    }
    EXPECT_TRUE(checkpoint_succeeds_during_a_read_of(dir.file("copy.db"), store, book));
    EXPECT_FALSE(checkpoint_succeeds_during_a_read_of(book, store, book));
    EXPECT_NE(snapshot_book(dir.file("missing/book.db"), dir.file("copy2.db")), "");
}

volatile sig_atomic_t termsSeen = 0;
extern "C" void count_term(int) { termsSeen = termsSeen + 1; }

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

sighandler_t handler_of(int number) {
    struct sigaction now {};
    sigaction(number, nullptr, &now);
    return now.sa_handler;
}

// Both ways into the book (the server's Store, the page's BookReader) wait alike for another
// program's lock: a short one is waited out, and a connection told not to wait fails as busy, so
// that the server can keep its writes in memory. A book in rollback-journal mode, as another
// program may leave it, is what makes readers wait at all.
TEST(SheetSqlite, ReadersWaitOutAShortLockAndFailAsBusyWhenToldNotToWait) {
    ScratchDir dir;
    const std::string book = dir.file("book.db");
    {
        Store store(book, Store::Mode::ReadWrite);
        store.begin();
        store.set({1, 1}, "before");
        store.commit();
    }
    {
        Database db = open_database(book, SQLITE_OPEN_READWRITE);
        ASSERT_EQ(sqlite3_exec(db.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    Store impatient(book, Store::Mode::ReadOnly);
    impatient.set_busy_timeout(0);
    BookLockHolder holder(book, true);
    ASSERT_TRUE(holder.held());
    try {
        impatient.get({1, 1});
        ADD_FAILURE() << "read through another program's exclusive lock";
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.busy()) << e.what();
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.release();
    });
    BookReader reader(book);  // its statements read the schema: it waits for the release
    const long long cells = reader.cell_count();
    Store store(book, Store::Mode::ReadOnly);
    const std::string other = store.get({9, 26});
    releaser.join();
    EXPECT_EQ(cells, 2);
    EXPECT_EQ(other, "other");
    EXPECT_EQ(impatient.get({1, 1}), "before");  // the failed read left nothing open
}

// SIGINT and SIGTERM reach the poll as a readable pipe, however many come before the server
// looks (a full pipe must not block the handler); each look empties it.
TEST(SheetStopSignals, SignalsBecomeOneReadableDescriptor) {
    StopSignals stop;
    ASSERT_EQ(stop.error(), "");
    EXPECT_FALSE(readable(stop.fd()));
    EXPECT_FALSE(stop.signalled());
    for (int number : {SIGTERM, SIGINT}) {
        raise(number);
        EXPECT_TRUE(readable(stop.fd())) << number;
        EXPECT_TRUE(stop.signalled()) << number;
        EXPECT_FALSE(readable(stop.fd())) << number;
        EXPECT_FALSE(stop.signalled()) << number;
    }
    for (int i = 0; i < 200000; ++i) raise(SIGTERM);  // far more bytes than a pipe holds
    EXPECT_TRUE(stop.signalled());
    EXPECT_FALSE(stop.signalled());
}

// While the server runs, SIGPIPE is ignored (a reader of its log that goes away must not end it
// before it stores what it took); after it, the program's own handlers are back.
TEST(SheetStopSignals, TheProgramsHandlersComeBackAfterwards) {
    struct sigaction counting {};
    counting.sa_handler = count_term;
    sigemptyset(&counting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGTERM, &counting, &before), 0);
    const sighandler_t pipeBefore = handler_of(SIGPIPE);
    termsSeen = 0;
    {
        StopSignals stop;
        ASSERT_EQ(stop.error(), "");
        EXPECT_EQ(handler_of(SIGPIPE), SIG_IGN);
        raise(SIGTERM);
        EXPECT_TRUE(stop.signalled());
        EXPECT_EQ(termsSeen, 0);
    }
    EXPECT_EQ(handler_of(SIGPIPE), pipeBefore);
    raise(SIGTERM);
    EXPECT_EQ(termsSeen, 1);
    sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
