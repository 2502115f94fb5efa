// Formulas in orinsheet: the engine's parts directly, and the real process over UDP.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "sheet/formula_book.h"
#include "sheet/formula_syntax.h"
#include "sheet/formula_values.h"
#include "tests/sheet_process.h"
#include "tests/support/child.h"
#include "tests/support/udp_peer.h"

namespace {

using orinsheet::CellRef;
using orinsheet::FormulaBook;

const std::string kProgram = ORINSHEET_PROGRAM;

TEST(FormulaSyntax, OperationsAreGroupedAsSpreadsheetsGroupThem) {
    const struct {
        const char* body;
        const char* engine;
    } cases[] = {
        {"8/2/2", "((8/2)/2)"},     {"1/3*3", "((1/3)*3)"},
        {"10-2-3", "((10-2)-3)"},   {"2^3^2", "((2^3)^2)"},
        {"1+2*3", "(1+(2*3))"},     {"-2^2", "((-2)^2)"},
        {"50%", "(50/100)"},        {"A1&\"x\"\"y\"", "(A1&\"x\"\"y\")"},
        {"A1<=B1", "(A1<=B1)"},     {" SUM( B1:B10 , 3 ) ", "SUM(B1:B10,3)"},
        {"IF(A1,,1)", "IF(A1,,1)"}, {"$B$2+B:B", "($B$2+B:B)"},
        {"1e3+.5", "(1e3+.5)"},     {"average(B1:B9,2)", "(SUM(B1:B9,2)/COUNTA(B1:B9,2))"},
    };
    for (const auto& c : cases) {
        const orinsheet::FormulaSyntax syntax = orinsheet::read_formula(c.body);
        EXPECT_TRUE(syntax.ok()) << c.body << ": " << syntax.error;
        EXPECT_EQ(syntax.engineText, c.engine) << c.body;
    }
}

TEST(FormulaSyntax, WholeColumnsAreWrittenAsTheRowsInUse) {
    const orinsheet::FormulaSyntax syntax = orinsheet::read_formula("SUM(B:B)+$C:$D+B1:B2", 4096);
    EXPECT_EQ(syntax.engineText, "((SUM(B1:B4096)+$C1:$D4096)+B1:B2)");
    EXPECT_TRUE(syntax.wholeColumns);
    EXPECT_FALSE(orinsheet::read_formula("SUM(B1:B9)", 4096).wholeColumns);
    // Ranges that reach below the rows in use end there.
    const orinsheet::FormulaSyntax cut =
        orinsheet::read_formula("SUM(B2:C100000)+B5000:B$6000+$A$1:$A$4096", 4096);
    EXPECT_EQ(cut.engineText, "((SUM(B2:C4096)+B5000:B$5000)+$A$1:$A$4096)");
    EXPECT_TRUE(cut.wholeColumns);
    EXPECT_EQ(orinsheet::read_formula("SUM(B:B)").engineText, "SUM(B:B)");
}

TEST(FormulaSyntax, WhatDoesNotParseSaysWhy) {
    const struct {
        std::string body;
        const char* problem;
    } cases[] = {
        {"SUM(", "a value missing at the end"},
        {"1+", "a value missing at the end"},
        {"(1", "\")\" missing at the end"},
        {"1)", "unexpected \")\" at position 3"},
        {"\"abc", "a text that opens at position 2 is not closed"},
        {"1e", "an exponent expected at position 4"},
        {"", "a value missing at the end"},
        {"SUM(1 2)", "\",\" or \")\" expected at position 8"},
        {std::string(70, '(') + "1" + std::string(70, ')'),
         "the formula nests deeper than 64 levels"},
        {std::string(100000, '-') + "1", "the formula is longer than 8192 characters"},
        {"1+" + std::string(8191, '1'), "the formula is longer than 8192 characters"},
    };
    for (const auto& c : cases) {
        const orinsheet::FormulaSyntax syntax = orinsheet::read_formula(c.body);
        EXPECT_EQ(syntax.error, c.problem) << c.body.substr(0, 20);
        EXPECT_TRUE(syntax.engineText.empty());
    }
}

TEST(FormulaValues, NumbersHaveOneForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{2.5, "2.5"},
                 {1.0 / 3, "0.333333333333333"},
                 {1e20, "1e+20"},
                 {-0.001, "-0.001"},
                 {-0.0, "0"},
                 {0.1 + 0.2, "0.3"},
                 {123456789012345.0, "123456789012345"},
                 {1e-7, "1e-07"}};
    for (const auto& c : cases) EXPECT_EQ(orinsheet::number_text(c.value), c.text);
}

// A chain A2 = A1+1, A3 = A2+1, ... of 100,000 cells: computed whole, with no stack overflow,
// and computed again after its first cell changes. A circle gives #REF!.
TEST(FormulaBook, LongChainsAndCircles) {
    FormulaBook book;
    constexpr int kChain = 100000;
    EXPECT_EQ(book.set(CellRef{1, 1}, "1"), "");
    for (int row = 2; row <= kChain; ++row) {
        ASSERT_EQ(book.set(CellRef{row, 1}, "=A" + std::to_string(row - 1) + "+1"), "");
    }
    EXPECT_EQ(book.value(CellRef{kChain, 1}), std::to_string(kChain));
    EXPECT_EQ(book.set(CellRef{1, 1}, "10"), "");
    EXPECT_EQ(book.value(CellRef{kChain, 1}), std::to_string(kChain + 9));

    EXPECT_EQ(book.set(CellRef{1, 3}, "=C3+1"), "");
    EXPECT_EQ(book.set(CellRef{2, 3}, "=C1"), "");
    EXPECT_EQ(book.set(CellRef{3, 3}, "=C2"), "");
    EXPECT_EQ(book.set(CellRef{1, 4}, "=D1"), "");
    EXPECT_EQ(book.value(CellRef{1, 3}), "#REF!");
    EXPECT_EQ(book.value(CellRef{3, 3}), "#REF!");
    EXPECT_EQ(book.value(CellRef{1, 4}), "#REF!");
    // Breaking the circle gives values again.
    EXPECT_EQ(book.set(CellRef{3, 3}, "5"), "");
    EXPECT_EQ(book.value(CellRef{1, 3}), "6");
    EXPECT_EQ(book.value(CellRef{2, 3}), "6");
}

TEST(FormulaBook, OnlyWhatChangedIsComputedAgain) {
    FormulaBook book;
    for (int row = 1; row <= 100; ++row) book.set(CellRef{row, 2}, std::to_string(row));
    book.set(CellRef{1, 4}, "=SUM(B1:B100)");
    book.set(CellRef{2, 4}, "=E1*2");
    book.set(CellRef{3, 4}, "=D1+1");
    EXPECT_EQ(book.recalculate().size(), 3u);
    EXPECT_FALSE(book.dirty());
    book.set(CellRef{7, 2}, "1007");
    const std::vector<CellRef> done = book.recalculate();
    ASSERT_EQ(done.size(), 2u);  // D1, then D3 which reads it; D2 is untouched
    EXPECT_EQ(done[0], (CellRef{1, 4}));
    EXPECT_EQ(done[1], (CellRef{3, 4}));
    EXPECT_EQ(book.value(CellRef{1, 4}), "6050");
    // A formula replaced by a value is no formula any more.
    book.set(CellRef{1, 4}, "x");
    EXPECT_FALSE(book.is_formula(CellRef{1, 4}));
    EXPECT_EQ(book.value(CellRef{3, 4}), "#VALUE!");
}

// A whole column covers every row, also rows far below those in use when it was written; so
// does a range that reaches there (B1000:B1000000 holds rows 1025, 5000 and 300000).
TEST(FormulaBook, WholeColumnsFollowRowsFarDown) {
    FormulaBook book;
    book.set(CellRef{1, 4}, "=SUM(B:B)+COUNTA(C1:C3)+SUM(B1000:B1000000)");
    book.set(CellRef{2, 4}, "=D1*2");
    book.set(CellRef{1, 2}, "1");
    EXPECT_EQ(book.value(CellRef{2, 4}), "2");
    for (int row : {1025, 5000, 300000, orinsheet::kMaxRow}) {
        book.set(CellRef{row, 2}, "10");
    }
    EXPECT_EQ(book.value(CellRef{1, 4}), "71");
    EXPECT_EQ(book.value(CellRef{2, 4}), "142");
    book.set(CellRef{5000, 2}, "");
    EXPECT_EQ(book.value(CellRef{2, 4}), "102");
}

// Texts handed over are counted, so that the owner knows when to make the engine again; a
// swapped book carries its cells along.
TEST(FormulaBook, TextsAreCountedAndBooksSwap) {
    FormulaBook book;
    book.set(CellRef{1, 1}, "12345");  // a number: no text kept
    book.set(CellRef{1, 2}, "abc");
    book.set(CellRef{1, 2}, "defg");
    book.set(CellRef{1, 3}, "=B1&A1");
    EXPECT_EQ(book.text_bytes(), 3u + 4u + 6u);
    FormulaBook fresh;
    fresh.set(CellRef{1, 2}, "defg");
    fresh.swap(book);
    EXPECT_EQ(book.text_bytes(), 4u);
    EXPECT_FALSE(book.is_formula(CellRef{1, 3}));
    EXPECT_EQ(fresh.value(CellRef{1, 3}), "defg12345");
}

// An observer hears of each formula computed since it last asked, with its value, once,
// whichever way the computation came (a request, or on the engine's thread), also across a swap
// of engines; a cell written after its computation is left out.
TEST(FormulaBook, ComputedFormulasAreToldOnceWithTheirValues) {
    FormulaBook book;
    book.set(CellRef{1, 1}, "=B1*2");
    book.recalculate();
    EXPECT_TRUE(book.take_computed().empty());  // nobody asked yet
    book.keep_computed();
    book.set(CellRef{3, 1}, "=A1+1");
    book.set(CellRef{1, 2}, "5");
    EXPECT_EQ(book.value(CellRef{3, 1}), "11");
    book.set(CellRef{1, 2}, "6");
    book.set(CellRef{4, 1}, "=1/0");
    book.start_recalculating();
    // Which cells hold formulas is known while the engine computes.
    EXPECT_TRUE(book.is_formula(CellRef{3, 1}));
    EXPECT_FALSE(book.is_formula(CellRef{1, 2}));
    while (book.busy()) {
    }
    book.set(CellRef{4, 1}, "plain");  // written after its computation: its value is gone
    const auto told = book.take_computed();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].first == (CellRef{1, 1}));
    EXPECT_EQ(told[0].second.text, "12");
    EXPECT_TRUE(told[0].second.kind == orinsheet::FormulaResult::Kind::Number);
    EXPECT_TRUE(told[1].first == (CellRef{3, 1}));
    EXPECT_EQ(told[1].second.text, "13");
    EXPECT_TRUE(book.take_computed().empty());
    FormulaBook fresh;
    fresh.set(CellRef{2, 2}, "=1+1");
    book.swap(fresh);
    EXPECT_TRUE(book.is_formula(CellRef{2, 2}));
    EXPECT_FALSE(book.is_formula(CellRef{3, 1}));
    book.recalculate();
    ASSERT_EQ(book.take_computed().size(), 1u);
}

class SheetFormulas : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_TRUE(peer.ok());
    }
    void send_and_wait(Sheet& sheet, const std::vector<std::string>& datagrams) {
        for (const std::string& d : datagrams) peer.send_to(sheet.port, d);
        std::size_t total = 0;
        while (total < datagrams.size()) {
            const std::optional<std::string> line = sheet.process.wait_out("orinsheet: stored ");
            ASSERT_TRUE(line) << "stored " << total << " of " << datagrams.size();
            total += std::stoul(line->substr(line->rfind(' ') + 1));
        }
    }
    std::optional<std::string> request(Sheet& sheet, const std::string& cell) {
        peer.send_to(sheet.port, "r@" + cell);
        return peer.receive(10000);
    }
    ScratchDir dir;
    UdpPeer peer{0};
};

// The values: B1:B5 = 2, 3, "x", (empty), 5.5; column C filled by s@3@ with 1..10.
std::vector<std::string> inputs() {
    std::vector<std::string> d = {"i@B1@2", "i@B2@3", "i@B3@x", "i@B5@5.5", "i@A1@hello"};
    for (int i = 1; i <= 10; ++i) d.push_back("s@3@" + std::to_string(i));
    return d;
}

// Formulas and what orinsheet answers, which is what LibreOffice Calc shows for the same input.
const struct {
    const char* formula;
    const char* value;
} kTable[] = {
    {"=1+2*3", "7"},
    {"=8/2/2", "2"},
    {"=2^3^2", "64"},
    {"=-2^2", "4"},
    {"=1/3", "0.333333333333333"},
    {"=B1*B2-B5", "0.5"},
    {"=10%+B1", "2.1"},
    {"=SUM(B1:B5)", "10.5"},
    {"=SUM(C:C)", "55"},
    {"=SUM(C1:C10)/10", "5.5"},
    {"=AVERAGE(C1:C10)", "5.5"},
    {"=AVERAGE(B1,B2)", "2.5"},
    {"=AVERAGE(B1:B2,B4:B5)", "3.5"},
    {"=AVERAGE(C:C)", "5.5"},
    {"=AVERAGE(B4)", "#DIV/0!"},
    {"=MAX(B1,B2,B5)", "5.5"},
    {"=MIN(B1,B2,B5)", "2"},
    {"=IF(B1>1,\"big\",\"small\")", "big"},
    {"=IF(B1<1,1,0)", "0"},
    {"=LEN(A1)", "5"},
    {"=LEFT(A1,2)&B1", "he2"},
    {"=CONCATENATE(A1,\" \",B3)", "hello x"},
    {"=INT(B5)", "5"},
    {"=B4", "0"},
    {"=B4+1", "1"},
    {"=LEN(B4)", "0"},
    {"=B1/0", "#DIV/0!"},
    {"=B1/B4", "#DIV/0!"},
    {"=NOSUCHFUNCTION(1)", "#NAME?"},
    {"=B3+1", "#VALUE!"},
    {"=10^400", "#NUM!"},
    {"=E1", "#REF!"},  // E1 refers to itself below
};

TEST_F(SheetFormulas, ATableOfFormulasAnswersItsValues) {
    Sheet sheet(dir.path);
    std::vector<std::string> d = inputs();
    int row = 1;
    for (const auto& c : kTable) d.push_back("i@D" + std::to_string(row++) + "@" + c.formula);
    d.push_back("i@E1@=E1");
    send_and_wait(sheet, d);
    row = 1;
    for (const auto& c : kTable) {
        EXPECT_EQ(request(sheet, "D" + std::to_string(row++)), c.value) << c.formula;
    }
    EXPECT_TRUE(peer.quiet());
}

// A request is answered from every datagram before it, also when the book has not stored them
// yet; the value follows its precedents.
TEST_F(SheetFormulas, AValueFollowsEveryWriteBeforeTheRequest) {
    Sheet sheet(dir.path);
    peer.send_to(sheet.port, "i@D1@=AVERAGE(B1:B100)");
    for (int i = 1; i <= 100; ++i) peer.send_to(sheet.port, "s@2@" + std::to_string(i));
    EXPECT_EQ(request(sheet, "D1"), "50.5");
    peer.send_to(sheet.port, "i@B100@1100");
    EXPECT_EQ(request(sheet, "D1"), "60.5");
    // The formula's own text is kept: replacing it by a value answers the value.
    peer.send_to(sheet.port, "i@D1@7");
    EXPECT_EQ(request(sheet, "D1"), "7");
}

TEST_F(SheetFormulas, AFormulaThatDoesNotParseIsKeptAsTextAndLogged) {
    Sheet sheet(dir.path);
    send_and_wait(sheet, {"i@D1@=SUM(", "i@D2@=1+2", "i@D3@=Sheet2!A1"});
    EXPECT_EQ(request(sheet, "D1"), "=SUM(");
    EXPECT_EQ(request(sheet, "D2"), "3");
    EXPECT_EQ(request(sheet, "D3"), "=Sheet2!A1");
    EXPECT_TRUE(sheet.process.wait_err(
        "orinsheet: D1 keeps \"=SUM(\" as a text: a value missing at the end"));
    EXPECT_TRUE(sheet.process.wait_err(
        "orinsheet: D3 keeps \"=Sheet2!A1\" as a text: the formula engine cannot read it"));
}

TEST_F(SheetFormulas, FormulasAreComputedAgainAfterARestart) {
    {
        Sheet sheet(dir.path);
        send_and_wait(sheet, {"i@B1@4", "i@B2@6", "i@D1@=SUM(B1:B2)/B1", "i@D2@=D1*10"});
        EXPECT_EQ(request(sheet, "D2"), "25");
        sheet.process.signal(SIGTERM);
        EXPECT_EQ(sheet.process.wait_exit(), 0);
    }
    // `get` answers as r@ does; --text gives the formula as received.
    const std::string book = dir.file("orinsheet.db");
    EXPECT_EQ(run_child({ORINSHEET_PROGRAM, "get", book, "D2"}).out, "25\n");
    EXPECT_EQ(run_child({ORINSHEET_PROGRAM, "get", "--text", book, "D2"}).out, "=D1*10\n");
    EXPECT_EQ(run_child({ORINSHEET_PROGRAM, "get", "--text", book, "B1"}).out, "4\n");
    Sheet sheet(dir.path);
    EXPECT_EQ(request(sheet, "D2"), "25");
    peer.send_to(sheet.port, "i@B1@5");
    EXPECT_EQ(request(sheet, "D1"), "2.2");
    EXPECT_EQ(request(sheet, "D2"), "22");
}

// A book of values only, written before: a formula sent after a restart sees them.
TEST_F(SheetFormulas, AFormulaAfterARestartSeesTheValuesWrittenBefore) {
    {
        Sheet sheet(dir.path);
        send_and_wait(sheet, {"i@B1@4", "i@B2@6", "i@B3@x"});
        sheet.process.signal(SIGTERM);
        EXPECT_EQ(sheet.process.wait_exit(), 0);
    }
    Sheet sheet(dir.path);
    peer.send_to(sheet.port, "i@D1@=SUM(B:B)&B3");
    EXPECT_EQ(request(sheet, "D1"), "10x");
}

// Workbooks made by LibreOffice from a CSV file with values and formulas: the book starts from
// their first sheet, and the formulas follow the program's values.
TEST_F(SheetFormulas, ABookStartsFromATemplateMadeWithLibreOffice) {
    if (run_child({"sh", "-c", "command -v soffice"}).status != 0) GTEST_SKIP() << "no LibreOffice";
    std::ofstream(dir.file("t.csv")) << "label,1,,=AVERAGE(B1:B100)\n"
                                        "x,2,,=SUM(B:B)*2\n"
                                        ",3,,=D1+D2\n";
    // A profile of its own, so that another office running meanwhile does not interfere.
    for (const char* kind : {"xlsx", "ods"}) {
        ASSERT_EQ(
            run_child({"soffice", "-env:UserInstallation=file://" + dir.path + "/profile",
                       "--headless", "--convert-to", kind, "--outdir", dir.path, dir.file("t.csv")})
                .status,
            0);
    }
    for (const char* name : {"t.xlsx", "t.ods", "t.csv"}) {
        const std::string book = std::string(name) + ".db";
        Sheet sheet(dir.path, {"--template", name, "--book", book});
        ASSERT_NE(sheet.port, 0) << name;
        EXPECT_EQ(sheet.process.out_lines().at(0),
                  "orinsheet: template " + std::string(name) +
                      ": 8 cells of its first sheet, 3 of them formulas; not kept: styles and "
                      "number formats, charts, images, comments and named ranges");
        EXPECT_EQ(request(sheet, "A1"), "label");
        EXPECT_EQ(request(sheet, "D1"), "2");
        EXPECT_EQ(request(sheet, "D3"), "14");
        for (int i = 4; i <= 100; ++i) peer.send_to(sheet.port, "s@2@" + std::to_string(i));
        EXPECT_EQ(request(sheet, "D1"), "50.5") << name;
        EXPECT_EQ(request(sheet, "D2"), "10100") << name;
        EXPECT_EQ(request(sheet, "D3"), "10150.5") << name;
    }
}

TEST_F(SheetFormulas, ABadTemplateIsRefusedWithStatusOne) {
    std::ofstream(dir.file("junk.xlsx")) << "not a workbook";
    std::ofstream(dir.file("junk.ods")) << "not a workbook";
    std::ofstream(dir.file("t.txt")) << "1,2";
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"junk.xlsx", "orinsheet: cannot start from the template junk.xlsx: it is not a workbook"},
        {"junk.ods", "orinsheet: cannot start from the template junk.ods: it is not a workbook"},
        {"missing.xlsx",
         "orinsheet: cannot start from the template missing.xlsx: it is not a workbook"},
        {"t.txt",
         "orinsheet: cannot start from the template t.txt: the name must end in .xlsx, .ods or "
         ".csv"},
    };
    for (const auto& c : cases) {
        Process p({kProgram, "serve", "--template", c.name, "--port", "0", "--http", "0"},
                  dir.path);
        EXPECT_EQ(p.wait_exit(), 1) << c.name;
        ASSERT_FALSE(p.err_lines().empty()) << c.name;
        EXPECT_EQ(p.err_lines().at(0).rfind(c.message, 0), 0u) << p.err_lines().at(0);
        EXPECT_TRUE(p.out_lines().empty()) << c.name;  // not listening
    }
}

// While a request waits for formulas that take long to compute, the socket is still read: a
// flood sent meanwhile is stored whole, and the answer has the value from before the flood.
TEST_F(SheetFormulas, AFloodDuringALongComputationLosesNothing) {
    Sheet sheet(dir.path);
    std::vector<std::string> d;
    for (int i = 1; i <= 60000; ++i) d.push_back("s@1@" + std::to_string(i % 7));
    for (int i = 1; i <= 500; ++i) {
        d.push_back("i@C" + std::to_string(i) + "@=SUM(A:A)+" + std::to_string(i));
    }
    // Sent in bursts that the socket's queue holds.
    for (std::size_t start = 0; start < d.size(); start += 2000) {
        const std::size_t end = std::min(d.size(), start + 2000);
        send_and_wait(sheet, std::vector<std::string>(d.begin() + start, d.begin() + end));
    }
    long total = 0;
    for (int i = 1; i <= 60000; ++i) total += i % 7;
    EXPECT_EQ(request(sheet, "C1"), std::to_string(total + 1));
    peer.send_to(sheet.port, "i@A1@100");  // C1 to C500 must all be computed again
    peer.send_to(sheet.port, "r@C500");
    constexpr int kFlood = 30000;
    for (int i = 0; i < kFlood; ++i) {
        peer.send_to(sheet.port, "s@2@" + std::to_string(i));
        if (i % 1000 == 999) usleep(10000);  // 100,000 a second
    }
    EXPECT_EQ(peer.receive(30000), std::to_string(total - 1 + 100 + 500));
    EXPECT_EQ(request(sheet, "B30000"), std::to_string(kFlood - 1));
    EXPECT_EQ(request(sheet, "C2"), std::to_string(total - 1 + 100 + 2));
    for (const std::string& line : sheet.process.err_lines()) {
        EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
    }
}

}  // namespace
