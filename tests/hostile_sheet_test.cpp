// Hostile datagrams for orinsheet: cell names of every awkward length, bytes that are not UTF-8
// in every field, and the largest datagram. Each is stored, answered or dropped with a reason in
// the log; the peer keeps running.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "sheet/datagram_parser.h"
#include "sheet/log_line.h"
#include "tests/sheet_process.h"
#include "tests/support/child.h"
#include "tests/support/datagram_text.h"
#include "tests/support/table_file.h"
#include "tests/support/udp_peer.h"

namespace {

using namespace std::string_literals;
using std::string;

// The table of both peers holds the hostile payloads too: cell names of 0, 7, 8 and 100 bytes,
// bytes that are not UTF-8 (or not text at all) in each field, numbers beyond every range.
TEST(HostileDatagram, EveryPayloadIsACommandOrAReason) {
    const auto rows = table_rows("datagram_cases.txt");
    EXPECT_GE(rows.size(), 60u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u) << row[0];
        EXPECT_EQ(parsed(unescaped(row[0])), row[1]) << row[0];
    }
}

TEST(HostileDatagram, TheLargestDatagramIsParsedWhole) {
    const string value(65507 - 5, '\xff');
    EXPECT_EQ(parsed("i@A1@" + value), "input A1 " + orinsheet::printable(value));
    const orinsheet::Datagram d = orinsheet::parse_datagram("i@A1@" + value);
    EXPECT_EQ(std::get<orinsheet::InputCommand>(d).value, value);
    EXPECT_EQ(orinsheet::printable(value).size(), 80u * 4 + 3);
}

// The real peer: hostile datagrams are logged and dropped, odd bytes are stored as they are,
// and it goes on answering.
TEST(HostilePeer, StoresOddBytesDropsTheRestAndKeepsAnswering) {
    ScratchDir dir;
    UdpPeer peer(0);
    ASSERT_TRUE(peer.ok());
    Sheet sheet(dir.path);
    ASSERT_NE(sheet.port, 0);
    const string binary = "\xff\xfe\x00\x80\x82\xa0\r\n"s;
    const string largest(65507 - 5, '\x82');
    const string dropped[] = {"r@" + string(100, 'Z'), "i@\xff\xfe@x"s, "\xff\xff\xff"s,
                              string(65507, '\xff')};
    for (const string& d : dropped) peer.send_to(sheet.port, d);
    peer.send_to(sheet.port, "i@A1@" + binary);
    peer.send_to(sheet.port, "i@B1@" + largest);
    peer.send_to(sheet.port, "s@3@" + binary);
    ASSERT_TRUE(sheet.process.wait_out("orinsheet: stored "));

    const struct {
        const char* cell;
        string reply;
    } cases[] = {{"A1", binary}, {"B1", largest}, {"C1", binary}, {"D1", ""}};
    for (const auto& c : cases) {
        peer.send_to(sheet.port, "r@"s + c.cell);
        EXPECT_EQ(peer.receive(10000), c.reply) << c.cell;
    }
    // One log line per dropped datagram, with its bytes escaped and cut to 80.
    for (const char* reason : {"bad cell name \"ZZZZZZZZZZZZZZZZZZZZ...\"",
                               "bad cell name \"\\xff\\xfe\"", "unknown kind \"\\xff\""}) {
        EXPECT_TRUE(sheet.process.wait_err(reason)) << reason;
    }
    const std::optional<string> longest = sheet.process.wait_err("dropped \"\\xff\\xff\\xff\\xff");
    ASSERT_TRUE(longest);
    EXPECT_NE(longest->find("...\" from 127.0.0.1:"), string::npos) << *longest;
}

// A book and export files whose names are not UTF-8, holding values that are neither UTF-8 nor
// Shift-JIS: get gives the bytes back, CSV is UTF-8 with U+FFFD for what is neither (--raw
// keeps the bytes), and the xlsx file stays well-formed.
TEST(HostilePeer, NonUtf8BookAndExportNames) {
    ScratchDir dir;
    const string book = dir.file("\x82\xa0\xff.db");
    const string values[] = {"\xff\xfe\x80"s, "\x01\x02\x1b\x7f"s, "half \x82"s,
                             "\x83\x65\x83\x58\x83\x67"s};
    {
        UdpPeer peer(0);
        Sheet sheet(dir.path, {"--book", book});
        ASSERT_NE(sheet.port, 0);
        for (int row = 1; row <= 4; ++row) {
            peer.send_to(sheet.port, "i@A" + std::to_string(row) + "@" + values[row - 1]);
        }
        int stored = 0;
        while (stored < 4) {
            const std::optional<string> line = sheet.process.wait_out("orinsheet: stored ");
            ASSERT_TRUE(line);
            stored += std::stoi(line->substr(18));
        }
        sheet.process.signal(SIGTERM);
        ASSERT_EQ(sheet.process.wait_exit(), 0);
    }
    const string program = ORINSHEET_PROGRAM;
    const ChildResult got = run_child({program, "get", book, "A1"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, values[0] + "\n");

    const string csv = dir.file("\xff.csv"), xlsx = dir.file("\xff\xfe.xlsx");
    ASSERT_EQ(run_child({program, "export", book, csv}).status, 0);
    ASSERT_EQ(run_child({program, "export", book, xlsx}).status, 0);
    std::ifstream in(csv, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\r\n" + values[1] +
                               "\r\nhalf \xef\xbf\xbd\r\n" +
                               "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\r\n");
    ASSERT_EQ(run_child({program, "export", "--raw", book, csv}).status, 0);
    std::ifstream rawIn(csv, std::ios::binary);
    std::stringstream rawBytes;
    rawBytes << rawIn.rdbuf();
    EXPECT_EQ(rawBytes.str(),
              values[0] + "\r\n" + values[1] + "\r\n" + values[2] + "\r\n" + values[3] + "\r\n");
    // Every part of the xlsx file parses as XML, and the sheet has its four cells.
    const string check =
        "import sys, zipfile, xml.etree.ElementTree as ET\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "[ET.fromstring(z.read(n)) for n in z.namelist() if n.endswith(\".xml\")]\n"
        "s = ET.fromstring(z.read(\"xl/worksheets/sheet1.xml\"))\n"
        "print(len([c for c in s.iter() if c.tag.endswith(\"}c\")]))";
    const ChildResult parsed = run_child({"python3", "-c", check, xlsx});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.out, "4\n");
}

}  // namespace
