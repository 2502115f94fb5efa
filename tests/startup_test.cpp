// A failed start-up, seen from outside: banner, framed error, exit status 1.
#include <gtest/gtest.h>

#include "tests/support/capture.h"
#include "tests/support/child.h"

namespace {

// Path of the start-up child program, fixed at build time by ORINLINK_STARTUP_CHILD.
const std::string kChild = ORINLINK_STARTUP_CHILD;
const std::string kStartupFailed =
    "Windows Socket API \x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81"
    "B";

// Each start-up prints its banner first; the failed one follows it with the error block.
void expect_banners_then_error(const ChildResult& child, std::size_t banners) {
    const std::vector<std::string> lines = split_lines(child.out);
    // Each banner is 10 lines and the error block 5: two banners and the error make 25.
    ASSERT_EQ(lines.size(), 10 * banners + 5) << child.out;
    for (std::size_t b = 0; b < banners; ++b) {
        EXPECT_EQ(lines[10 * b], " ---------------------------------------------------");
        EXPECT_EQ(lines[10 * b + 9], " ---------------------------------------------------");
    }
    // The error block is always the last five lines.
    const std::vector<std::string> error(lines.end() - 5, lines.end());
    EXPECT_EQ(error, (std::vector<std::string>{
                         "// ---",
                         "// \x83G\x83\x89\x81[\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc"
                         "\x82\xb5\x82\xbd\x81I",
                         "// ", "// " + kStartupFailed, "// ---"}));
    EXPECT_EQ(child.status, 1);
}

TEST(Startup, SecondInitInOneProcessPrintsTheErrorAndExitsWithOne) {
    // The second ORLKInit prints a second banner before it fails.
    expect_banners_then_error(run_child({kChild, "twice"}), 2);
}

TEST(Startup, PortTakenByAnotherSocketPrintsTheErrorAndExitsWithOne) {
    // The child binds the port itself before ORLKInit, so the one start-up that runs fails.
    expect_banners_then_error(run_child({kChild, "taken"}), 1);
}

TEST(Startup, NormalStartPrintsOnlyTheBanner) {
    const ChildResult child = run_child({kChild, "once"});
    // 10 banner lines plus the "still running" line the child prints once its start-up is done.
    EXPECT_EQ(split_lines(child.out).size(), 11u) << child.out;
    EXPECT_EQ(child.status, 0);
}

}  // namespace
