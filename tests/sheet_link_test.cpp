// The library and orinsheet together: a program built on the library sends, enters and requests
// values over the protocol's fixed ports, and orinsheet keeps and answers them.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/sheet_process.h"
#include "tests/support/child.h"

namespace {

TEST(SheetLink, AProgramFillsTheSheetAndReadsItBack) {
    ScratchDir dir;
    Process sheet({ORINSHEET_PROGRAM, "serve", "--port", "5000"}, dir.path);
    ASSERT_TRUE(sheet.wait_out("orinsheet: listening on 127.0.0.1:5000, book orinsheet.db"))
        << "port 5000 is taken";

    const ChildResult child = run_child({SHEET_LINK_CHILD});
    EXPECT_EQ(child.status, 0);
    // After the banner, each answer shows as the receive path's "buf=" line, the "result_std="
    // line of ORLKGetLastResult and the program's own line.
    std::string answers;
    const char* const cells[][2] = {{"A1", "42"},    {"A2", "2.50"},  {"A3", "three"},
                                    {"B7", "a@b@c"}, {"C3", "-1.00"}, {"C4", "7"},
                                    {"Z9", ""},      {"A4", ""}};
    for (const auto& cell : cells) {
        answers += std::string("buf=") + cell[1] + "\nresult_std=" + cell[1] + "\n" + cell[0] +
                   "=" + cell[1] + "\n";
    }
    answers += "A4 handled \n";
    ASSERT_GE(child.out.size(), answers.size()) << child.out;
    EXPECT_EQ(child.out.substr(child.out.size() - answers.size()), answers) << child.out;

    sheet.signal(SIGTERM);
    EXPECT_EQ(sheet.wait_exit(), 0);
    EXPECT_TRUE(sheet.err_lines().empty());
    const ChildResult stored =
        run_child({ORINSHEET_PROGRAM, "get", dir.file("orinsheet.db"), "C3"});
    EXPECT_EQ(stored.out, "-1.00\n");
}

}  // namespace
