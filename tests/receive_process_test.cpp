// The receive path in programs of their own: calls before ORLKInit, a program without an active
// window, and the request example against a peer that answers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/child.h"
#include "tests/support/udp_peer.h"

namespace {

using Lines = std::vector<std::string>;

// Drops the ten banner lines that start-up prints at index `at`.
Lines without_banner(Lines lines, std::size_t at) {
    if (lines.size() >= at + 10) lines.erase(lines.begin() + at, lines.begin() + at + 10);
    return lines;
}

TEST(ReceiveProcess, HandlerRegisteredBeforeInitGetsTheReplyAndEarlyCallsDoNothing) {
    const ChildResult child = run_child({ORINLINK_RECEIVE_CHILD, "early"});
    EXPECT_EQ(without_banner(split_lines(child.out), 1),
              (Lines{"before init: send=000 model=0 buffer=untouched session=0", "buf=hello",
                     "handler: hello B2"}))
        << child.out;
    EXPECT_EQ(child.status, 0);
}

TEST(ReceiveProcess, WithoutAnActiveWindowNothingIsHookedForGood) {
    const ChildResult child = run_child({ORINLINK_RECEIVE_CHILD, "nowindow"});
    EXPECT_EQ(without_banner(split_lines(child.out), 0), (Lines{"hooked=no", "arrived=no"}))
        << child.out;
    EXPECT_EQ(child.status, 0);
}

TEST(ReceiveProcess, RequestExampleGetsItsAnswer) {
#if defined(ORINLINK_REQUEST_EXAMPLE)
    UdpPeer sheet(5000);
    ASSERT_TRUE(sheet.ok()) << "port 5000 is taken";
    std::string request;
    std::thread answer([&] {
        request = sheet.receive(10000).value_or("<nothing>");
        sheet.send_to(4999, "seven");
    });
    const ChildResult child = run_child({ORINLINK_REQUEST_EXAMPLE, "."});
    answer.join();
    EXPECT_EQ(request, "r@B2");
    const Lines lines = without_banner(split_lines(child.out), 0);
    const Lines expected = {"buf=seven", "handler: B2 holds \"seven\"", "result_std=seven",
                            "B2 = seven"};
    EXPECT_EQ(lines, expected) << child.out;
    EXPECT_EQ(child.status, 0);
#else
    GTEST_SKIP() << "examples are not built";
#endif
}

}  // namespace
