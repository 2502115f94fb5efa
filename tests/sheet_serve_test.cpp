// The real orinsheet process, driven over UDP on 127.0.0.1 by a raw socket and through its
// command line.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sheet/store.h"
#include "tests/sheet_process.h"
#include "tests/support/child.h"
#include "tests/support/udp_peer.h"

namespace {

// Path of the program under test, fixed at build time by ORINSHEET_PROGRAM; it is used both to
// launch the server and to run its get and export commands.
const std::string kProgram = ORINSHEET_PROGRAM;

class SheetServe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_TRUE(peer.ok());
    }
    // Sends the datagrams one by one and waits until the sheet has stored `stored` of them.
    void send_and_wait(Sheet& sheet, const std::vector<std::string>& datagrams, int stored) {
        // All datagrams go out before any wait, so the sheet may report several of them in one
        // "stored N" line.
        for (const std::string& d : datagrams) peer.send_to(sheet.port, d);
        int total = 0;
        while (total < stored) {
            // Sums the number after the last blank of each stored line: "stored 5" then "stored 4"
            // reach 9.
            const std::optional<std::string> line = sheet.process.wait_out("orinsheet: stored ");
            ASSERT_TRUE(line) << "stored " << total << " of " << stored;
            total += std::stoi(line->substr(line->rfind(' ') + 1));
        }
        // Catches an overshoot, such as a single line reporting 10 when 9 were sent, which also
        // ends the loop.
        ASSERT_EQ(total, stored);
    }
    // Gives no value when no reply comes in time, so a comparison with any expected text, even "",
    // fails.
    std::optional<std::string> request(Sheet& sheet, const std::string& cell) {
        peer.send_to(sheet.port, "r@" + cell);
        return peer.receive(10000);
    }
    ScratchDir dir;
    // Port 0 lets the system pick a free port; peer.port() then gives that port, which the sheet
    // logs as the sender's.
    UdpPeer peer{0};
};

TEST_F(SheetServe, ListensAndAnswersRequestsToTheSender) {
    Sheet sheet(dir.path);
    ASSERT_NE(sheet.port, 0);
    EXPECT_EQ(
        sheet.process.out_lines().front(),
        "orinsheet: listening on 127.0.0.1:" + std::to_string(sheet.port) + ", book orinsheet.db");
    // A non-ASCII byte sequence that has to come back byte for byte.
    const std::string sjis = "\x83\x65\x83\x58\x83\x67 x";
    // The longest value that fits a datagram after "i@E1@"; its reply comes back whole.
    const std::string longText(65507 - 5, 'L');
    // Everything after the second '@' is the value as sent, so '@', trailing blanks and a NUL are
    // kept; the NUL needs the explicit length 8. XFD1048576 is the last cell of the grid.
    send_and_wait(
        sheet,
        {"i@B7@2.50", "i@A1@42", "i@C3@a@b@c", "i@C4@@", "i@D1@" + sjis, "i@E1@" + longText,
         "i@F1@with blanks ", std::string("i@G1@a\0b", 8), "i@xfd1048576@corner"},
        9);
    const struct {
        const char* cell;
        std::string reply;
    } cases[] = {
        {"B7", "2.50"},
        {"b7", "2.50"},
        {"A1", "42"},
        {"C3", "a@b@c"},
        {"C4", "@"},
        {"D1", sjis},
        {"E1", longText},
        {"F1", "with blanks "},
        {"G1", std::string("a\0b", 3)},
        {"XFD1048576", "corner"},
        {"Z99", ""},
        {"A2", ""},
    };
    // Cells never set, such as Z99 and A2, are answered with an empty datagram, which is not the
    // same as getting no reply. Cell names match whatever their case.
    for (const auto& c : cases) EXPECT_EQ(request(sheet, c.cell), c.reply) << c.cell;
    EXPECT_TRUE(peer.quiet());
}

TEST_F(SheetServe, AnInputReplacesAndAnEmptyInputClears) {
    Sheet sheet(dir.path);
    // The second input to A1 overwrites the first, and the empty input to B1 still counts as
    // stored.
    send_and_wait(sheet, {"i@A1@first", "i@A1@second", "i@B1@x", "i@B1@"}, 4);
    EXPECT_EQ(request(sheet, "A1"), "second");
    EXPECT_EQ(request(sheet, "B1"), "");
}

TEST_F(SheetServe, SendAppendsDownItsColumn) {
    Sheet sheet(dir.path);
    // "s@N@text" appends to column N: a and b fill A1 and A2, and "x@y" keeps its '@' in A3. After
    // A9 is set directly, "ten" goes to A10 rather than the gap at A4. Send number 16384 is column
    // XFD.
    send_and_wait(
        sheet,
        {"s@1@a", "s@1@b", "s@2@c", "s@1@x@y", "i@A9@nine", "s@1@ten", "s@16384@last column"}, 7);
    const struct {
        const char* cell;
        const char* reply;
    } cases[] = {{"A1", "a"},    {"A2", "b"},    {"A3", "x@y"},
                 {"A4", ""},     {"B1", "c"},    {"B2", ""},
                 {"A9", "nine"}, {"A10", "ten"}, {"XFD1", "last column"}};
    for (const auto& c : cases) EXPECT_EQ(request(sheet, c.cell), c.reply) << c.cell;
}

TEST_F(SheetServe, ARequestSeesWhatCameBeforeItInTheSameBurst) {
    Sheet sheet(dir.path);
    // The four datagrams go out without waiting, so getting v1 and then v2 shows they are handled
    // in arrival order.
    peer.send_to(sheet.port, "i@A1@v1");
    peer.send_to(sheet.port, "r@A1");
    peer.send_to(sheet.port, "i@A1@v2");
    peer.send_to(sheet.port, "r@A1");
    EXPECT_EQ(peer.receive(10000), "v1");
    EXPECT_EQ(peer.receive(10000), "v2");
}

TEST_F(SheetServe, MalformedDatagramsAreLoggedAndDropped) {
    Sheet sheet(dir.path);
    const struct {
        std::string payload;
        std::string logged;
    } cases[] = {
        {"", "dropped \"\" from 127.0.0.1:" + std::to_string(peer.port()) + ": empty datagram"},
        {"x@A1@1", "dropped \"x@A1@1\" from 127.0.0.1:" + std::to_string(peer.port()) +
                       ": unknown kind \"x\""},
        {"i@ZZZZ9@1", ": bad cell name \"ZZZZ9\""},
        {"i@A0@1", ": bad cell name \"A0\""},
        {"r@B7@", ": bad cell name \"B7@\""},
        {"s@0@1", ": send number 0 out of range 1..16384"},
        {"s@99999@1", ": send number 99999 out of range 1..16384"},
        {"s@one@1", ": bad send number \"one\""},
        {"i@A1", ": missing separator after the cell name"},
        {"r", ": missing separator after the kind"},
        {"\x83\x65", "dropped \"\\x83e\" from"},
    };
    for (const auto& c : cases) {
        peer.send_to(sheet.port, c.payload);
        const std::optional<std::string> line = sheet.process.wait_err(c.logged);
        ASSERT_TRUE(line) << c.logged;
        // Whichever part was searched for, the line found has to start as a drop.
        EXPECT_EQ(line->rfind("orinsheet: dropped ", 0), 0u) << *line;
    }
    // Nothing was answered or stored, and the peer goes on serving.
    EXPECT_TRUE(peer.quiet());
    send_and_wait(sheet, {"i@A1@still here"}, 1);
    EXPECT_EQ(request(sheet, "A1"), "still here");
    // A bad request gets no answer: the next reply to come is the one for the good request.
    peer.send_to(sheet.port, "r@A0");
    EXPECT_EQ(request(sheet, "A1"), "still here");
    EXPECT_TRUE(sheet.process.wait_err("bad cell name \"A0\""));
}

TEST_F(SheetServe, VerboseLogsEveryDatagram) {
    // --verbose adds a line per input, send and reply; --book chooses the book's file name.
    Sheet sheet(dir.path, {"--verbose", "--book", "v.db"});
    send_and_wait(sheet, {"i@B2@x", "s@3@y"}, 2);
    EXPECT_EQ(request(sheet, "B2"), "x");
    // The reply line can come after the peer has its datagram, so it is waited for. The two input
    // lines are looked up only among the lines already read.
    EXPECT_TRUE(sheet.process.wait_out("orinsheet: B2 -> 127.0.0.1:" + std::to_string(peer.port()) +
                                       " \"x\""));
    const std::vector<std::string>& lines = sheet.process.out_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "orinsheet: B2 <- \"x\""), lines.end());
    // Send 3 goes to column C, which is empty, so the value lands in C1.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "orinsheet: C1 <- \"y\" (send 3)"),
              lines.end());
}

TEST_F(SheetServe, AKillAfterTheStoredLineLosesNothing) {
    {
        Sheet sheet(dir.path, {"--book", "kept.db"});
        for (int chunk = 0; chunk < 10; ++chunk) {
            std::vector<std::string> datagrams;
            for (int i = 0; i < 30; ++i) {
                // Column B gets the values 1 through 300, so Bn holds n: for chunk 4 and i 29,
                // 4*30+29+1 is 150.
                datagrams.push_back("s@2@" + std::to_string(chunk * 30 + i + 1));
            }
            // Each chunk waits for all 30 of its stored lines before the next chunk is sent.
            send_and_wait(sheet, datagrams, 30);
        }
        send_and_wait(sheet, {"i@A1@last"}, 1);
        sheet.process.signal(SIGKILL);
        // SIGKILL can't be caught, so the exit is the signal's: 128 plus its number.
        EXPECT_EQ(sheet.process.wait_exit(), 128 + SIGKILL);
    }
    // A new process opens the same book. Every value it reported as stored has to be there.
    Sheet again(dir.path, {"--book", "kept.db"});
    EXPECT_EQ(request(again, "A1"), "last");
    EXPECT_EQ(request(again, "B1"), "1");
    EXPECT_EQ(request(again, "B150"), "150");
    EXPECT_EQ(request(again, "B300"), "300");
    // Appending resumes below the last value.
    send_and_wait(again, {"s@2@more"}, 1);
    EXPECT_EQ(request(again, "B301"), "more");
    // The get command reads the book directly while the second server is still running.
    const ChildResult got = run_child({kProgram, "get", dir.file("kept.db"), "B300"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "300\n");
}

TEST_F(SheetServe, StopSignalsEndItCleanly) {
    for (int number : {SIGTERM, SIGINT}) {
        // Each round starts a new server on the default book orinsheet.db, and A1 is overwritten
        // with the signal's number.
        Sheet sheet(dir.path);
        send_and_wait(sheet, {"i@A1@" + std::to_string(number)}, 1);
        sheet.process.signal(number);
        EXPECT_EQ(sheet.process.wait_exit(), 0) << number;
        EXPECT_EQ(sheet.process.out_lines().back(), "orinsheet: stopped");
        // A clean stop writes nothing to standard error, and its last line is the stopped line.
        EXPECT_TRUE(sheet.process.err_lines().empty());
        const ChildResult got = run_child({kProgram, "get", dir.file("orinsheet.db"), "A1"});
        EXPECT_EQ(got.out, std::to_string(number) + "\n");
    }
}

TEST_F(SheetServe, ATakenPortIsAFailure) {
    // The peer already holds this port, so binding to it fails.
    Process sheet({kProgram, "serve", "--port", std::to_string(peer.port())}, dir.path);
    EXPECT_EQ(sheet.wait_exit(), 1);
    ASSERT_FALSE(sheet.err_lines().empty());
    EXPECT_EQ(sheet.err_lines().front(),
              "orinsheet: cannot listen on 127.0.0.1:" + std::to_string(peer.port()) +
                  ": Address already in use");
}

TEST_F(SheetServe, CommandLineMistakes) {
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"bogus"}, 2},
        {{"serve", "--port", "70000"}, 2},
        {{"serve", "--port"}, 2},
        {{"serve", "--http", "70000"}, 2},
        {{"serve", "--http", "-1"}, 2},
        {{"serve", "--http"}, 2},
        {{"serve", "--colour"}, 2},
        {{"get"}, 2},
        {{"get", dir.file("none.db"), "A1"}, 1},
        {{"export", dir.file("none.db"), dir.file("x.csv")}, 1},
        {{"--help"}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        // Standard error goes to /dev/null to keep the expected usage messages out of the test
        // output.
        EXPECT_EQ(run_child(argv, {"/dev/null", {}}).status, c.status) << shown;
    }
}

// A book filled through the store itself, for the command line's get and export.
class SheetBook : public ::testing::Test {
protected:
    void SetUp() override {
        // All twelve cells are written in one begin/commit. A CellRef is {row, column}: {5, 28} is
        // AB5, since 28 is 26 plus 2.
        orinsheet::Store store(book, orinsheet::Store::Mode::ReadWrite);
        store.begin();
        const struct {
            orinsheet::CellRef cell;
            std::string text;
        } cells[] = {
            {{1, 1}, "42"},         {{1, 2}, "2.50"},
            {{1, 3}, "-3"},         {{2, 1}, "1e3"},
            {{2, 2}, "12abc"},      {{2, 4}, "a,b"},
            {{3, 2}, "say \"hi\""}, {{3, 3}, "two\nlines"},
            {{5, 1}, "a@b"},        {{5, 28}, "\x83\x65\x83\x58\x83\x67"},
            {{6, 1}, "inf"},        {{6, 2}, "<&>"},
        };
        for (const auto& c : cells) store.set(c.cell, c.text);
        store.commit();
    }
    ScratchDir dir;
    // This member has to come after dir, because members are set up in declaration order and the
    // path needs dir.
    std::string book = dir.file("book.db");
};

TEST_F(SheetBook, GetPrintsTheTextAndALineEnd) {
    const struct {
        const char* cell;
        std::string out;
    } cases[] = {
        {"A1", "42\n"}, {"B2", "12abc\n"}, {"AB5", "\x83\x65\x83\x58\x83\x67\n"}, {"Z100", "\n"}};
    for (const auto& c : cases) {
        const ChildResult got = run_child({kProgram, "get", book, c.cell});
        EXPECT_EQ(got.status, 0) << c.cell;
        EXPECT_EQ(got.out, c.out) << c.cell;
    }
    // A bad cell name is a usage mistake, exit 2.
    EXPECT_EQ(run_child({kProgram, "get", book, "A0"}, {"/dev/null", {}}).status, 2);
}

TEST_F(SheetBook, ExportsCsv) {
    const std::string csv = dir.file("out.csv");
    ASSERT_EQ(run_child({kProgram, "export", book, csv}).status, 0);
    // Binary mode keeps the "\r\n" line ends as the program wrote them.
    std::ifstream in(csv, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Each row runs to its last filled column and ends in "\r\n", and the empty row 4 is just that
    // line end. Fields holding a comma, quote or newline are quoted, with inner quotes doubled.
    // Row 5 needs 27 commas to reach column 28. The non-ASCII cell is not copied as stored but
    // written as the bytes shown.
    EXPECT_EQ(bytes.str(),
              "42,2.50,-3\r\n"
              "1e3,12abc,,\"a,b\"\r\n"
              ",\"say \"\"hi\"\"\",\"two\nlines\"\r\n"
              "\r\n"
              "a@b,,,,,,,,,,,,,,,,,,,,,,,,,,,\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\r\n"  // in UTF-8
              "inf,<&>\r\n");
}

TEST_F(SheetBook, ExportsXlsxWithNumbersAsNumbers) {
    // The upper-case extension still produces an xlsx file.
    const std::string xlsx = dir.file("out.XLSX");
    ASSERT_EQ(run_child({kProgram, "export", book, xlsx}).status, 0);
    // Python's zipfile and XML reader list every cell of the first sheet: reference, type and
    // value, with shared strings looked up.
    const std::string script = dir.file("cells.py");
    // The temporary stream is closed when the statement ends, so the script is complete before
    // python3 runs it.
    std::ofstream(script) << R"(import sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(m + 'si'):
        shared.append(''.join(t.text or '' for t in si.iter(m + 't')))
out = sys.stdout.buffer
for c in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(m + 'c'):
    kind = c.get('t', 'n')
    if kind == 's':
        value = 'string ' + shared[int(c.find(m + 'v').text)]
    elif kind == 'inlineStr':
        value = 'string ' + ''.join(t.text or '' for t in c.iter(m + 't'))
    else:
        value = kind + ' ' + c.find(m + 'v').text
    out.write((c.get('r') + ' ' + value + '|').encode('utf-8'))
)";
    // python3 has to be on the search path.
    const ChildResult cells = run_child({"python3", script, xlsx});
    ASSERT_EQ(cells.status, 0);
    // Texts that read as numbers ("42", "2.50", "-3", "1e3") become numeric cells, so 2.50 reads
    // back as 2.5 and 1e3 as 1000. "12abc" and "inf" stay strings, and empty cells are not listed.
    EXPECT_EQ(cells.out,
              "A1 n 42|B1 n 2.5|C1 n -3|"
              "A2 n 1000|B2 string 12abc|D2 string a,b|"
              "B3 string say \"hi\"|C3 string two\nlines|"
              "A5 string a@b|AB5 string \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88|"
              "A6 string inf|B6 string <&>|");
}

}  // namespace
