// orinsheet export as a process: the file is replaced only when complete (a kill or a failed
// write midway leaves the old one), CSV texts that would run as formulas are escaped unless
// --raw, and an .xlsx shows numbers as their received text and warns about cut cells.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sheet/store.h"
#include "tests/sheet_process.h"
#include "tests/support/child.h"

namespace {

using std::string;
using namespace std::string_literals;

const string kProgram = ORINSHEET_PROGRAM;

struct Cell {
    orinsheet::CellRef cell;
    string text;
};

void fill(const string& book, const std::vector<Cell>& cells) {
    orinsheet::Store store(book, orinsheet::Store::Mode::ReadWrite);
    store.begin();
    for (const Cell& c : cells) store.set(c.cell, c.text);
    store.commit();
}

string read_file(const string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The names in a folder, sorted, hidden ones included.
std::vector<string> names_in(const string& folder) {
    std::vector<string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SheetExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    }
    // Runs orinsheet export BOOK TARGET through sh after `setup` (a ulimit, say), with standard
    // error into a file. The paths reach sh as its parameters, never as script text.
    Process export_to(const string& target, const string& setup = "") {
        return Process({"/bin/sh", "-c", setup + "exec \"$1\" export \"$2\" \"$3\" 2>\"$0\"",
                        dir.file("err.txt"), kProgram, book, target},
                       dir.path);
    }
    string err() { return read_file(dir.file("err.txt")); }
    ScratchDir dir;
    string book = dir.file("book.db");
    string out = dir.file("out");  // the folder that exports go to, holding nothing else
};

// The CSV file is UTF-8 whatever the senders used; --encoding names theirs when it is one, for
// half-width katakana that is valid UTF-8 too.
TEST_F(SheetExport, CsvIsUtf8ReadAsTheEncodingSays) {
    fill(book, {{{1, 1}, "\xca\xb2"}, {{2, 1}, "\x82\xa0"}, {{3, 1}, "\xe6\x97\xa5"}});
    const string csv = out + "/x.csv";
    const struct {
        std::vector<string> options;
        string file;
    } cases[] = {
        {{}, "\xca\xb2\r\n\xe3\x81\x82\r\n\xe6\x97\xa5\r\n"},
        {{"--encoding", "auto"}, "\xca\xb2\r\n\xe3\x81\x82\r\n\xe6\x97\xa5\r\n"},
        {{"--encoding", "shift-jis"},
         "\xef\xbe\x8a\xef\xbd\xb2\r\n\xe3\x81\x82\r\n\xe8\xad\x8c\xef\xbd\xa5\r\n"},
        {{"--encoding", "utf-8"}, "\xca\xb2\r\n\xef\xbf\xbd\xef\xbf\xbd\r\n\xe6\x97\xa5\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<string> argv{kProgram, "export"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {book, csv});
        ASSERT_EQ(run_child(argv).status, 0);
        EXPECT_EQ(read_file(csv), c.file) << c.options.size();
    }
    EXPECT_EQ(run_child({kProgram, "export", "--encoding", "sjis", book, csv},
                        ChildOptions{"/dev/null", {}})
                  .status,
              2);
}

TEST_F(SheetExport, CsvTextsThatWouldRunAsFormulasGetAnApostropheUnlessRaw) {
    fill(book, {{{1, 1}, "=HYPERLINK(\"http://x.invalid/\",\"click\")"},
                {{1, 2}, "=1+2"},
                {{1, 3}, "+1"},
                {{1, 4}, "@SUM(1)"},
                {{2, 1}, "-3"},
                {{2, 2}, "+1+1"},
                {{2, 3}, "-"},
                {{2, 4}, "\tx"},
                {{3, 1}, "\rx"},
                {{3, 2}, "a=b"},
                // Formulas go out as their values, which are escaped like any text; a text
                // kept for a formula that does not parse is escaped too.
                {{3, 3}, "=\"=1+\"&B1"},
                {{3, 4}, "=SUM("}});
    const string csv = out + "/x.csv";
    ASSERT_EQ(run_child({kProgram, "export", book, csv}).status, 0);
    EXPECT_EQ(read_file(csv),
              "#NAME?,3,+1,'@SUM(1)\r\n"
              "-3,'+1+1,'-,\"'\tx\"\r\n"
              "\"'\rx\",a=b,'=1+3,'=SUM(\r\n");
    ASSERT_EQ(run_child({kProgram, "export", "--raw", book, csv}).status, 0);
    EXPECT_EQ(read_file(csv),
              "\"=HYPERLINK(\"\"http://x.invalid/\"\",\"\"click\"\")\",=1+2,+1,@SUM(1)\r\n"
              "-3,+1+1,-,\"\tx\"\r\n"
              "\"\rx\",a=b,\"=\"\"=1+\"\"&B1\",=SUM(\r\n");
    EXPECT_EQ(names_in(out), std::vector<string>{"x.csv"});
    // The help says so.
    const string help = run_child({kProgram, "--help"}).out;
    EXPECT_NE(help.find("leading apostrophe"), string::npos) << help;
    EXPECT_NE(help.find("--raw"), string::npos) << help;
}

// A CSV export big enough to be caught midway: 150,000 cells of 200 bytes (30 MB).
class SheetExportMidway : public SheetExport {
protected:
    void SetUp() override {
        SheetExport::SetUp();
        std::vector<Cell> cells;
        for (int row = 1; row <= 15000; ++row) {
            for (int column = 1; column <= 10; ++column) {
                cells.push_back({{row, column}, string(200, static_cast<char>('a' + column))});
            }
        }
        fill(book, cells);
        std::ofstream(csv, std::ios::binary) << kOld;
        chmod(csv.c_str(), 0640);
    }
    void expect_old_file_intact() {
        EXPECT_EQ(read_file(csv), kOld);
        struct stat info {};
        ASSERT_EQ(stat(csv.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    const string kOld = "old,content\r\n";
    string csv = out + "/data.csv";
};

TEST_F(SheetExportMidway, AKillMidwayLeavesTheOldFile) {
    for (int number : {SIGKILL, SIGTERM, SIGINT}) {
        Process p({kProgram, "export", book, csv}, dir.path);
        // Wait until the temporary file beside the target has content, then kill.
        string temporary;
        for (int i = 0; i < 100000 && temporary.empty(); ++i) {
            for (const string& name : names_in(out)) {
                struct stat info {};
                if (name != "data.csv" && stat((out + "/" + name).c_str(), &info) == 0 &&
                    info.st_size > 0) {
                    temporary = name;
                }
            }
        }
        ASSERT_FALSE(temporary.empty()) << "no temporary file seen";
        EXPECT_EQ(temporary.rfind(".data.csv.", 0), 0u) << temporary;
        p.signal(number);
        EXPECT_EQ(p.wait_exit(), 128 + number) << number;
        expect_old_file_intact();
        if (number == SIGKILL) {
            // Nothing can remove it then; it stays hidden beside the old file.
            EXPECT_EQ(names_in(out), (std::vector<string>{temporary, "data.csv"}));
            std::remove((out + "/" + temporary).c_str());
        } else {
            EXPECT_EQ(names_in(out), std::vector<string>{"data.csv"}) << number;
        }
    }
}

TEST_F(SheetExportMidway, AFileSizeLimitOrAFailedWriteLeavesTheOldFile) {
    // Past 64 KiB the system sends SIGXFSZ, which ends the export midway.
    Process killed = export_to(csv, "ulimit -f 64; ");
    EXPECT_EQ(killed.wait_exit(), 128 + SIGXFSZ);
    expect_old_file_intact();
    EXPECT_EQ(names_in(out), std::vector<string>{"data.csv"});
    // With the signal ignored the write fails instead, as on a full disk.
    Process failed = export_to(csv, "trap '' XFSZ; ulimit -f 64; ");
    EXPECT_EQ(failed.wait_exit(), 1);
    EXPECT_EQ(err(), "orinsheet: cannot write " + csv + ": File too large\n");
    expect_old_file_intact();
    EXPECT_EQ(names_in(out), std::vector<string>{"data.csv"});
    // Without a limit it goes through, and the new file keeps the old one's permissions.
    Process done = export_to(csv);
    EXPECT_EQ(done.wait_exit(60000), 0);
    EXPECT_EQ(read_file(csv).size(), 15000u * (10 * 200 + 9 + 2));
    struct stat info {};
    ASSERT_EQ(stat(csv.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SheetExport, WhatCannotBeWrittenLeavesNothingBehind) {
    fill(book, {{{1, 1}, "x"}});
    ASSERT_EQ(mkdir((out + "/folder.csv").c_str(), 0755), 0);
    const struct {
        string target;
        string error;
    } cases[] = {
        {out + "/folder.csv", "orinsheet: cannot write " + out + "/folder.csv: Is a directory\n"},
        {out + "/missing/x.csv", "orinsheet: cannot write " + out +
                                     "/missing/x.csv: cannot make a file in its folder: No such "
                                     "file or directory\n"},
        {out + "/x.txt", "orinsheet: the file name must end in .xlsx or .csv: " + out + "/x.txt\n"},
    };
    for (const auto& c : cases) {
        Process p = export_to(c.target);
        EXPECT_EQ(p.wait_exit(), 1) << c.target;
        EXPECT_EQ(err(), c.error);
        EXPECT_EQ(names_in(out), std::vector<string>{"folder.csv"}) << c.target;
    }
    // A new file gets the usual permissions, not those of a temporary file.
    Process p = export_to(out + "/new.xlsx", "umask 022; ");
    ASSERT_EQ(p.wait_exit(), 0);
    struct stat info {};
    ASSERT_EQ(stat((out + "/new.xlsx").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Python's zipfile and XML reader list every cell of the first sheet: reference, type, value
// (shared and inline strings alike; long ones by their length), number format and formula if any.
const char kCellsScript[] = R"(import sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
styles = ET.fromstring(z.read('xl/styles.xml'))
codes = {0: 'General', 1: '0', 2: '0.00'}
for f in styles.iter(m + 'numFmt'):
    codes[int(f.get('numFmtId'))] = f.get('formatCode')
xfs = [int(x.get('numFmtId', '0')) for x in styles.find(m + 'cellXfs').findall(m + 'xf')]
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(m + 'si'):
        shared.append(''.join(t.text or '' for t in si.iter(m + 't')))
out = sys.stdout.buffer
for c in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(m + 'c'):
    kind = c.get('t', 'n')
    if kind in ('s', 'inlineStr'):
        text = (shared[int(c.find(m + 'v').text)] if kind == 's'
                else ''.join(t.text or '' for t in c.iter(m + 't')))
        value = 'string ' + (text if len(text) < 100 else '%d characters' % len(text))
    else:
        value = kind + ' ' + c.find(m + 'v').text + ' ' + codes[xfs[int(c.get('s', '0'))]]
    if c.find(m + 'f') is not None:
        value += ' formula ' + c.find(m + 'f').text
    out.write((c.get('r') + ' ' + value + '\n').encode('utf-8'))
)";

TEST_F(SheetExport, XlsxShowsTheReceivedTextsAndWarnsOfCutCells) {
    string sjis;  // 20,000 two-byte characters: not too long for a cell
    for (int i = 0; i < 20000; ++i) sjis += "\x83\x65";
    fill(book, {
                   {{1, 1}, "2.50"},
                   {{2, 1}, "0001"},
                   {{3, 1}, "+7"},
                   {{4, 1}, "-3"},
                   {{5, 1}, "-0.00"},
                   {{6, 1}, "1.50e3"},
                   {{7, 1}, "2E-05"},
                   {{8, 1}, ".5"},
                   {{9, 1}, "15e2"},                   // no format shows it: General
                   {{10, 1}, "12345678901234567890"},  // no cell holds it: text
                   {{1, 2}, string(40000, 'x')},
                   {{2, 2}, "a\0b"s},
                   {{3, 2}, sjis},
                   {{4, 2}, "=1+2"},  // formulas keep their computed values
                   {{5, 2}, "=\"a\"&B6"},
                   {{6, 2}, "=1/0"},
                   {{7, 2}, "=SUM("},  // no formula: a text
               });
    const string xlsx = out + "/x.xlsx";
    Process p = export_to(xlsx);
    EXPECT_EQ(p.wait_exit(), 2);
    EXPECT_EQ(err(),
              "orinsheet: B1: the value has 40000 characters; an .xlsx cell holds 32767, so it "
              "was cut\n"
              "orinsheet: B2: the value holds a NUL byte at byte 2 of 3; the .xlsx cell ends "
              "before it\n");
    const string script = dir.file("cells.py");
    std::ofstream(script) << kCellsScript;
    const ChildResult cells = run_child({"python3", script, xlsx});
    ASSERT_EQ(cells.status, 0);
    EXPECT_EQ(cells.out,
              "A1 n 2.5 0.00\n"
              "B1 string 32767 characters\n"
              "A2 n 1 0000\n"
              "B2 string a\n"
              "A3 n 7 \\+0\n"
              "B3 string 20000 characters\n"
              "A4 n -3 0\n"
              "B4 n 3 General formula 1+2\n"
              "A5 n 0 \\-0.00\n"
              "B5 str #DIV/0! General formula \"a\"&B6\n"
              "A6 n 1500 0.00e-0\n"
              "B6 str #DIV/0! General formula 1/0\n"
              "A7 n 2E-05 0E-00\n"
              "B7 string =SUM(\n"
              "A8 n 0.5 #.0\n"
              "A9 n 1500 General\n"
              "A10 string 12345678901234567890\n");
    // Nothing cut: status 0 and no warning.
    fill(book, {{{1, 2}, "short"}, {{2, 2}, "b"}});
    Process clean = export_to(xlsx);
    EXPECT_EQ(clean.wait_exit(), 0);
    EXPECT_EQ(err(), "");
}

}  // namespace
