// ORLKAsk in this process, which owns no window: the library receives on its own hidden window,
// and a real peer on 127.0.0.1:5000 answers, late, or not at all.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/answerer.h"
#include "tests/support/capture.h"
#include "tests/support/session.h"
#include "tests/support/udp_peer.h"
#include "tests/support/window.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

struct Call {
    std::string text;
    std::string cell;
};
std::vector<Call> handlerCalls;
void handler(char* text, char* cell) { handlerCalls.push_back({text, cell}); }

std::string text(const char* t) { return t; }

// Processor time of the whole process, user and system, in seconds.
double cpu_seconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

class Ask : public ::testing::Test {
protected:
    void SetUp() override {
        use_locale("C");
        session().setMessageMode(ORLK::MESSAGE_OFF);
        ORLKResponse(handler);
        // Whatever an earlier test left on the socket or in the queue goes first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StdoutCapture quiet;
        dispatch_waiting();
        handlerCalls.clear();
    }
    void TearDown() override { session().setMessageMode(ORLK::MESSAGE_OFF); }

    // Asks and gives how long the call took, in milliseconds.
    double ask(const char* cell, char* result, int size, int timeoutMs, bool* answered) {
        std::string name = cell;
        const auto start = Clock::now();
        *answered = ORLKAsk(name.data(), result, size, timeoutMs);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

TEST_F(Ask, AnAnswerInTimeIsDeliveredAsAnyReplyAndReturned) {
    UdpPeer peer(5000);
    ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
    char result[1024] = "junk";
    bool answered = false;
    StdoutCapture capture;
    {
        Answerer answer(peer, "42", 50);
        ask("B7", result, sizeof result, -1, &answered);  // no limit
        EXPECT_EQ(answer.request(), "r@B7");
    }
    EXPECT_EQ(capture.finish(), "buf=42\n");
    EXPECT_TRUE(answered);
    EXPECT_EQ(text(result), "42");
    EXPECT_EQ(session().lastResult, "42");
    EXPECT_TRUE(session().OLKResponse());
    ASSERT_EQ(handlerCalls.size(), 1u);
    EXPECT_EQ(handlerCalls[0].text, "42");
    EXPECT_EQ(handlerCalls[0].cell, "B7");

    // The receive path started on the library's own window, which never became active; a later
    // ORLKServer changes nothing.
    EXPECT_TRUE(session().serverStarted);
    EXPECT_NE(session().hWnd, nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    const HWND hidden = session().hWnd;
    ORLKServer();
    EXPECT_EQ(session().hWnd, hidden);
}

TEST_F(Ask, WithoutAnAnswerItGivesFalseAfterTheTimeOut) {
    const struct {
        const char* what;
        bool peerListens;
        int timeoutMs;
    } cases[] = {
        {"a peer that stays quiet, no time", true, 0},
        {"a peer that stays quiet", true, 100},
        {"a peer that stays quiet", true, 400},
        {"nobody on port 5000", false, 200},
    };
    // The first ask of a process makes the library's window (under Wine that starts the
    // window system, a few hundred milliseconds); the cases measure the wait alone.
    {
        UdpPeer peer(5000);
        char result[16];
        bool answered = true;
        const double first = ask("A1", result, sizeof result, 0, &answered);
        std::printf("[ figure   ] first ask of the process, time-out 0 ms: %.1f ms\n", first);
        EXPECT_FALSE(answered);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.timeoutMs) + " ms");
        std::optional<UdpPeer> peer;
        if (c.peerListens) {
            peer.emplace(5000);
            ASSERT_TRUE(peer->ok()) << "port 5000 is taken";
        }
        char result[16] = "junk";
        bool answered = true;
        const double cpuBefore = cpu_seconds();
        const double waited = ask("A1", result, sizeof result, c.timeoutMs, &answered);
        const double cpuMs = (cpu_seconds() - cpuBefore) * 1000;
        std::printf(
            "[ figure   ] %s: time-out %d ms, returned after %.1f ms, %.1f ms of "
            "processor time\n",
            c.what, c.timeoutMs, waited, cpuMs);
        RecordProperty("waited_ms_for_" + std::to_string(c.timeoutMs), std::to_string(waited));
        EXPECT_FALSE(answered);
        EXPECT_EQ(text(result), "");
        EXPECT_FALSE(session().OLKResponse());
        EXPECT_TRUE(handlerCalls.empty());
        // The time-out is honoured: never early, and not far beyond it.
        EXPECT_GE(waited, c.timeoutMs);
        EXPECT_LT(waited, c.timeoutMs + 500);
        // It sleeps while it waits: no spinning.
        EXPECT_LT(cpuMs, 50);
        if (peer) {
            EXPECT_EQ(peer->receive(), "r@A1");
        }
    }
}

// A window that posts itself a message whenever it handles one never lets the queue run dry.
int busyMessages = 0;
LRESULT CALLBACK busyProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 50) {
        ++busyMessages;
        if (wParam != 0) PostMessageA(hWnd, WM_USER + 50, 1, 0);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST_F(Ask, AWindowThatKeepsPostingDoesNotHoldTheAskPastItsTime) {
    UdpPeer peer(5000);
    ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
    HWND busy = show_new_window("AskTestBusyWindow", busyProc);
    busyMessages = 0;
    PostMessageA(busy, WM_USER + 50, 1, 0);
    char result[8];
    bool answered = true;
    const double waited = ask("A1", result, sizeof result, 200, &answered);
    std::printf("[ figure   ] busy window: time-out 200 ms, returned after %.1f ms, %d messages\n",
                waited, busyMessages);
    EXPECT_FALSE(answered);
    EXPECT_GE(waited, 200);
    EXPECT_LT(waited, 700);
    EXPECT_GT(busyMessages, 1);
    EXPECT_EQ(peer.receive(), "r@A1");
    // Stop the chain: the message that waits now posts no other.
    MSG msg;
    while (PeekMessageA(&msg, busy, WM_USER + 50, WM_USER + 50, PM_REMOVE)) {
    }
    DestroyWindow(busy);
}

TEST_F(Ask, ALateReplyGoesToTheEarlierCellAndTheNextAskGetsItsOwn) {
    UdpPeer peer(5000);
    ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
    char result[64];
    bool answered = true;
    StdoutCapture capture;
    ask("A1", result, sizeof result, 100, &answered);
    EXPECT_FALSE(answered);
    EXPECT_EQ(peer.receive(), "r@A1");
    peer.send_to(4999, "late");  // the answer to A1, after the ask gave up
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    {
        Answerer answer(peer, "fresh");
        ask("A2", result, sizeof result, 5000, &answered);
        EXPECT_EQ(answer.request(), "r@A2");
    }
    EXPECT_EQ(capture.finish(), "buf=late\nbuf=fresh\n");
    EXPECT_TRUE(answered);
    EXPECT_EQ(text(result), "fresh");
    ASSERT_EQ(handlerCalls.size(), 2u);
    EXPECT_EQ(handlerCalls[0].text, "late");
    EXPECT_EQ(handlerCalls[0].cell, "A1");
    EXPECT_EQ(handlerCalls[1].text, "fresh");
    EXPECT_EQ(handlerCalls[1].cell, "A2");
}

TEST_F(Ask, ALongReplyIsCutToTheBufferWithItsNul) {
    std::string reply(1023, ' ');
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>('a' + i % 26);
    UdpPeer peer(5000);
    ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
    for (const int size : {1, 2, 8, 1023, 1024, 2000}) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes");
        // The bytes behind the buffer's size must stay untouched.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 16, 'Z');
        bool answered = false;
        {
            StdoutCapture quiet;
            Answerer answer(peer, reply);
            ask("Z9", buffer.data(), size, 5000, &answered);
        }
        ASSERT_TRUE(answered);
        const std::size_t kept = std::min<std::size_t>(1023, static_cast<std::size_t>(size - 1));
        EXPECT_EQ(std::strlen(buffer.data()), kept);
        EXPECT_EQ(std::string(buffer.data(), kept), reply.substr(0, kept));
        EXPECT_EQ(std::string(buffer.begin() + size, buffer.end()), std::string(16, 'Z'));
        EXPECT_EQ(session().lastResult, reply);  // the session keeps the whole reply
    }
}

TEST_F(Ask, InMessageMode1ItConfirmsAsARequestDoes) {
    UdpPeer peer(5000);
    ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
    session().setMessageMode(ORLK::MESSAGE_ON);
    char cell[] = "C12";
    StdoutCapture byRequest;
    ORLKRequest(cell);
    const std::string requestLines = byRequest.finish();
    EXPECT_EQ(peer.receive(), "r@C12");

    char result[8];
    bool answered = true;
    StdoutCapture byAsk;
    ask("C12", result, sizeof result, 0, &answered);
    EXPECT_EQ(byAsk.finish(), requestLines);
    EXPECT_EQ(peer.receive(), "r@C12");
    EXPECT_EQ(split_lines(requestLines).size(), 4u);
    EXPECT_EQ(std::string(session().requestCell), "C12");
}

// A handler that asks while an ask waits would take the outer ask's answer: it is refused.
bool nestedAnswer = true;
std::string nestedResult;
void askingHandler(char*, char*) {
    char cell[] = "Q1";
    char result[8] = "junk";
    nestedAnswer = ORLKAsk(cell, result, sizeof result, 1000);
    nestedResult = result;
}

TEST_F(Ask, AnAskFromAHandlerDuringAnAskIsRefused) {
    UdpPeer peer(5000);
    ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
    ORLKResponse(askingHandler);
    char result[8];
    bool answered = false;
    {
        StdoutCapture quiet;
        Answerer answer(peer, "outer");
        ask("P1", result, sizeof result, 5000, &answered);
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(text(result), "outer");
    EXPECT_FALSE(nestedAnswer);
    EXPECT_EQ(nestedResult, "");
    EXPECT_TRUE(peer.quiet());  // the nested ask sent nothing
}

TEST_F(Ask, AnObjectOtherThanTheSessionIsNotAsked) {
    UdpPeer peer(5000);
    ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
    // Never deleted: its destructor would end Winsock for the whole process on Windows.
    static ORLK* other = new ORLK();
    char cell[] = "A1";
    char result[8] = "junk";
    EXPECT_FALSE(other->OLKAsk(cell, result, sizeof result, 100));
    EXPECT_EQ(text(result), "");
    EXPECT_TRUE(peer.quiet());
}

}  // namespace
