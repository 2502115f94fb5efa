// ORLKAsk in programs of their own, which start without a session and without a window: a real
// peer on 127.0.0.1:5000 answers them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/answerer.h"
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

// Argument vector for the child program: its built path, then the mode name, such as "early" or
// "console".
std::vector<std::string> child(const char* mode) { return {ORINLINK_ASK_CHILD, mode}; }

TEST(AskProcess, BeforeInitAndWithBadArgumentsNothingIsSent) {
    UdpPeer sheet(5000);
    ASSERT_TRUE(sheet.ok()) << "port 5000 is taken";
    // The banner is removed from index 1 because the child prints its "before init" line before it
    // initialises.
    const ChildResult result = run_child(child("early"));
    EXPECT_EQ(without_banner(split_lines(result.out), 1),
              (Lines{"before init: ask=0 result=<empty>", "null cell: ask=0 result=<empty>",
                     "size 0: ask=0 result=untouched", "null result: ask=0"}))
        << result.out;
    EXPECT_EQ(result.status, 0);
    // Nothing reached port 5000 from any of the four refused calls.
    EXPECT_TRUE(sheet.quiet());
}

TEST(AskProcess, ConsoleProgramWithoutAWindowGetsItsAnswer) {
    UdpPeer sheet(5000);
    ASSERT_TRUE(sheet.ok()) << "port 5000 is taken";
    // "seven" is the reply text, and request() later gives the request that the peer received.
    Answerer answer(sheet, "seven");
    const ChildResult result = run_child(child("console"));
    EXPECT_EQ(answer.request(), "r@B2");
    // Message mode 1: the request's confirmation, four lines, as ORLKRequest prints it.
    const Lines lines = without_banner(split_lines(result.out), 0);
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[0], "// ---");
    EXPECT_EQ(lines[1], "// Message from ORLK.");
    EXPECT_EQ(lines[3], "// ---");
    EXPECT_EQ(Lines(lines.begin() + 4, lines.end()),
              (Lines{"buf=seven", "handler: seven B2", "ask=1 result=seven active=none arrived=1"}))
        << result.out;
    EXPECT_EQ(result.status, 0);
}

TEST(AskProcess, WindowedProgramKeepsItsMessagesFlowingWhileItWaits) {
    UdpPeer sheet(5000);
    ASSERT_TRUE(sheet.ok()) << "port 5000 is taken";
    // There are two replies, one for each request the child makes, C3 and then C4.
    Answerer answer(sheet, Lines{"3.50", "4.75"}, 300);
    const ChildResult result = run_child(child("window"));
    EXPECT_EQ(answer.requests(), (Lines{"r@C3", "r@C4"}));
    // The three ticks printed before the first "buf=" line show that the child's own window
    // messages were dispatched while the ask waited.
    EXPECT_EQ(without_banner(split_lines(result.out), 0),
              (Lines{"tick 1 while waiting=1", "tick 2 while waiting=1", "tick 3 while waiting=1",
                     "buf=3.50",
                     "ask=1 result=3.50 hooked=own window socket message reached the window=1",
                     "buf=4.75", "window gone: ask=1 result=4.75 hooked=library window"}))
        << result.out;
    EXPECT_EQ(result.status, 0);
}

TEST(AskProcess, QuitDuringTheWaitEndsTheAskAndReachesTheProgramsLoop) {
    UdpPeer sheet(5000);
    ASSERT_TRUE(sheet.ok()) << "port 5000 is taken";
    const ChildResult result = run_child(child("quit"));
    // No answer is sent here. value_or turns a failed receive into "<nothing>", so the mismatch
    // shows what went wrong.
    EXPECT_EQ(sheet.receive().value_or("<nothing>"), "r@A1");
    EXPECT_EQ(without_banner(split_lines(result.out), 0),
              (Lines{"ask=0 result=<empty> before the time-out=1 quit=1 code=7"}))
        << result.out;
    EXPECT_EQ(result.status, 0);
}

TEST(AskProcess, AskExampleGetsItsAnswer) {
#if defined(ORINLINK_ASK_EXAMPLE)
    UdpPeer sheet(5000);
    ASSERT_TRUE(sheet.ok()) << "port 5000 is taken";
    std::vector<std::string> received;
    // The answering thread reads the five datagrams in order, then replies to port 4999, the
    // child's own port.
    std::thread answer([&] {
        // Four cell inputs, then the request.
        for (int i = 0; i < 5; ++i) received.push_back(sheet.receive(10000).value_or("<nothing>"));
        sheet.send_to(4999, "50.00");
    });
    const ChildResult result = run_child({ORINLINK_ASK_EXAMPLE, ".", "10000"});
    // Joined before received is read, so the vector is no longer written by the thread when it is
    // compared.
    answer.join();
    EXPECT_EQ(received, (Lines{"i@D8@total", "i@E8@12.50", "i@F8@4", "i@G8@50.00", "r@G8"}));
    EXPECT_EQ(without_banner(split_lines(result.out), 0), (Lines{"buf=50.00", "G8 = 50.00"}))
        << result.out;
    EXPECT_EQ(result.status, 0);
#else
    // Marked as skipped rather than passed when the build defines no example program.
    GTEST_SKIP() << "examples are not built";
#endif
}

}  // namespace
