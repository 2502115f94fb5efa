// The receive path end to end: a real peer on 127.0.0.1:5000 answers the session on port 4999,
// and the replies arrive through the hooked window while this thread pumps its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/session.h"
#include "tests/support/udp_peer.h"
#include "tests/support/window.h"

namespace {

using Lines = std::vector<std::string>;

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The window's own procedure, which the receive path puts behind its own. It records the
// messages from WM_USER up; the system's own messages (creation, activation, painting) go to
// DefWindowProcA unless a test asks for everything.
std::vector<Seen> previousSaw;
LRESULT previousAnswer = 0;
bool recordEverything = false;

LRESULT CALLBACK previous(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message < WM_USER && !recordEverything) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    previousSaw.push_back({hwnd, message, wParam, lParam});
    return previousAnswer;
}

struct Call {
    std::string text;
    std::string cell;
};
std::vector<Call> handlerCalls;
std::vector<Call> otherHandlerCalls;

void handler(char* text, char* cell) { handlerCalls.push_back({text, cell}); }
void otherHandler(char* text, char* cell) { otherHandlerCalls.push_back({text, cell}); }

HWND mainWindow = nullptr;
LONG_PTR hookedProc = 0;

// Makes the program's window (shown, so it is active), registers the handler and starts the
// receive path, once per process.
void serve() {
    if (mainWindow != nullptr) return;
    mainWindow = show_new_window("ReceiveTestWindow", previous);
    session();
    ORLKResponse(handler);
    ORLKServer();
    hookedProc = GetWindowLongPtrA(mainWindow, GWLP_WNDPROC);
}

// Lets datagrams just sent reach the session socket before the loop looks at it.
void let_arrive() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

class Receive : public ::testing::Test {
protected:
    void SetUp() override {
        use_locale("C");
        ASSERT_TRUE(peer.ok()) << "port 5000 is taken";
        serve();
        ASSERT_NE(mainWindow, nullptr);
        ORLKResponse(handler);
        session().setMessageMode(ORLK::MESSAGE_OFF);
        {
            StdoutCapture quiet;
            dispatch_waiting();
        }
        previousSaw.clear();
        previousAnswer = 0;
        handlerCalls.clear();
        otherHandlerCalls.clear();
    }

    // Requests the cell and takes the request datagram off the wire.
    void request(const char* cell) {
        std::string name = cell;
        ORLKRequest(name.data());
        EXPECT_EQ(peer.receive(), "r@" + name);
    }

    // Sends the datagrams to the session, pumps until the handler has run, gives the console.
    std::string reply(const std::vector<std::string>& datagrams) {
        for (const std::string& d : datagrams) peer.send_to(4999, d);
        let_arrive();
        StdoutCapture capture;
        const std::size_t before = handlerCalls.size();
        pump_until([&] { return handlerCalls.size() > before; });
        return capture.finish();
    }

    UdpPeer peer{5000};
};

TEST_F(Receive, ReplyIsPrintedStoredFlaggedAndHandedToTheHandler) {
    char column[] = "B";
    ORLKRequest(Cell(column, 2));
    EXPECT_EQ(peer.receive(), "r@B2");
    EXPECT_FALSE(session().OLKResponse());

    EXPECT_EQ(reply({"abc"}), "buf=abc\n");
    EXPECT_EQ(session().lastResult, "abc");
    EXPECT_TRUE(session().OLKResponse());
    ASSERT_EQ(handlerCalls.size(), 1u);
    EXPECT_EQ(handlerCalls[0].text, "abc");
    EXPECT_EQ(handlerCalls[0].cell, "B2");

    // The notification went on to the window's own procedure as it came.
    ASSERT_EQ(previousSaw.size(), 1u);
    EXPECT_EQ(previousSaw[0].hwnd, mainWindow);
    EXPECT_EQ(previousSaw[0].message, static_cast<UINT>(WM_ORLK_SOCKET));
    EXPECT_EQ(previousSaw[0].wParam, static_cast<WPARAM>(session().sock));
    EXPECT_EQ(LOWORD(previousSaw[0].lParam), FD_READ);
}

TEST_F(Receive, WhatWaitsIsReadAsOneTextOfAtMost1023Bytes) {
    std::string big(2000, ' ');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    const std::string thousand = big.substr(0, 1000);
    const struct {
        const char* what;
        std::vector<std::string> datagrams;
        std::string text;
    } cases[] = {
        {"two datagrams waiting together", {"first ", "second"}, "first second"},
        {"2000 bytes", {big}, big.substr(0, 1023)},
        {"a datagram cut by the space left",
         {thousand, "0123456789012345678901234567"},
         thousand + "01234567890123456789012"},
        {"a NUL ends the text", {std::string("ab\0cd", 5)}, "ab"},
        {"an empty datagram", {""}, ""},
    };
    for (const auto& c : cases) {
        handlerCalls.clear();
        EXPECT_EQ(reply(c.datagrams), "buf=" + c.text + "\n") << c.what;
        EXPECT_EQ(session().lastResult, c.text) << c.what;
        EXPECT_TRUE(session().OLKResponse()) << c.what;
        ASSERT_EQ(handlerCalls.size(), 1u) << c.what;
        EXPECT_EQ(handlerCalls[0].text, c.text) << c.what;
        // Nothing is left over for a second notification: the rest of a cut datagram is lost.
        StdoutCapture quiet;
        let_arrive();
        dispatch_waiting();
        EXPECT_EQ(quiet.finish(), "") << c.what;
        EXPECT_EQ(handlerCalls.size(), 1u) << c.what;
    }
}

TEST_F(Receive, LateReplyAfterANewRequestStillCounts) {
    request("B2");
    request("C12");
    EXPECT_FALSE(session().OLKResponse());
    EXPECT_EQ(reply({"late answer"}), "buf=late answer\n");
    EXPECT_TRUE(session().OLKResponse());
    EXPECT_EQ(session().lastResult, "late answer");
    ASSERT_EQ(handlerCalls.size(), 1u);
    EXPECT_EQ(handlerCalls[0].cell, "C12");
}

TEST_F(Receive, RequestCellKeepsAtMostSevenBytes) {
    const struct {
        const char* name;
        const char cell[8];
    } cases[] = {
        {"C12", {'C', '1', '2', 0, 0, 0, 0, 0}},
        {"AB12345", {'A', 'B', '1', '2', '3', '4', '5', 0}},
        {"ABCDEFGHIJ", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0}},  // sent whole, kept cut
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::memset(session().requestCell, 'x', sizeof session().requestCell);
        request(c.name);
        EXPECT_EQ(std::memcmp(session().requestCell, c.cell, 8), 0) << c.name;
    }
    request("ABCDEFGHIJ");
    reply({"v"});
    ASSERT_EQ(handlerCalls.size(), 1u);
    EXPECT_EQ(handlerCalls[0].cell, "ABCDEFG");
}

TEST_F(Receive, LastResultIsKeptAndPrintedInEveryMode) {
    reply({"42"});
    request("D4");  // lowers the flag, keeps the result
    EXPECT_FALSE(session().OLKResponse());
    EXPECT_EQ(session().OLKGetLastResult(), "42");
    for (int mode : {ORLK::MESSAGE_ON, ORLK::MESSAGE_OFF, 7}) {
        session().setMessageMode(mode);
        char buffer[1024];
        std::memset(buffer, 'x', sizeof buffer);
        StdoutCapture capture;
        ORLKGetLastResult(buffer);
        EXPECT_EQ(capture.finish(), "result_std=42\n") << mode;
        EXPECT_EQ(std::memcmp(buffer, "42\0x", 4), 0) << mode;
    }
}

TEST_F(Receive, OtherMessagesAndEventsGoToThePreviousProcedureUnchanged) {
    reply({"before"});
    peer.send_to(4999, "waiting");
    let_arrive();
    previousSaw.clear();
    previousAnswer = 4321;
    const SOCKET sock = session().sock;
    const Seen messages[] = {
        {mainWindow, WM_USER + 7, 11, 22},
        {mainWindow, WM_PAINT, 0, 0},
        {mainWindow, WM_ORLK_SOCKET, static_cast<WPARAM>(sock), FD_WRITE},
        {mainWindow, WM_ORLK_SOCKET, static_cast<WPARAM>(sock), FD_CONNECT},
        {mainWindow, WM_ORLK_SOCKET, static_cast<WPARAM>(sock), FD_CLOSE},
        {mainWindow, WM_ORLK_SOCKET, static_cast<WPARAM>(sock), FD_OOB},
        {mainWindow, WM_ORLK_SOCKET + 1, static_cast<WPARAM>(sock), FD_READ},
        {mainWindow, WM_ORLK_SOCKET - 1, static_cast<WPARAM>(sock), FD_READ},
    };
    StdoutCapture capture;
    recordEverything = true;
    for (const Seen& m : messages) {
        previousSaw.clear();
        EXPECT_EQ(SendMessageA(m.hwnd, m.message, m.wParam, m.lParam), 4321) << m.message;
        ASSERT_EQ(previousSaw.size(), 1u) << m.message;
        EXPECT_EQ(previousSaw[0].hwnd, m.hwnd);
        EXPECT_EQ(previousSaw[0].message, m.message);
        EXPECT_EQ(previousSaw[0].wParam, m.wParam);
        EXPECT_EQ(previousSaw[0].lParam, m.lParam);
    }
    recordEverything = false;
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(session().lastResult, "before");
    EXPECT_TRUE(handlerCalls.size() == 1u);

    // The datagram is still waiting; the error code of a read notification is not looked at.
    StdoutCapture read;
    EXPECT_EQ(SendMessageA(mainWindow, WM_ORLK_SOCKET, static_cast<WPARAM>(sock),
                           FD_READ | (10053 << 16)),
              4321);
    EXPECT_EQ(read.finish(), "buf=waiting\n");
    EXPECT_EQ(session().lastResult, "waiting");
}

// Winsock posts one more FD_READ after a pass that read several datagrams, and one for a refused
// send; such a notification finds nothing and must not replace the last reply.
TEST_F(Receive, ReadNotificationWithNothingWaitingDeliversNothing) {
    reply({"kept"});
    request("E5");
    handlerCalls.clear();
    previousSaw.clear();
    previousAnswer = 99;
    StdoutCapture capture;
    EXPECT_EQ(
        SendMessageA(mainWindow, WM_ORLK_SOCKET, static_cast<WPARAM>(session().sock), FD_READ), 99);
    EXPECT_EQ(capture.finish(), "");
    EXPECT_EQ(session().lastResult, "kept");
    EXPECT_FALSE(session().OLKResponse());
    EXPECT_TRUE(handlerCalls.empty());
    EXPECT_EQ(previousSaw.size(), 1u);
}

TEST_F(Receive, SecondServerChangesNothing) {
    EXPECT_EQ(session().hWnd, mainWindow);
    EXPECT_EQ(session().prevWndProc, reinterpret_cast<LONG_PTR>(&previous));
    EXPECT_NE(hookedProc, reinterpret_cast<LONG_PTR>(&previous));
    EXPECT_TRUE(session().serverStarted);
    ORLKServer();
    EXPECT_EQ(GetWindowLongPtrA(mainWindow, GWLP_WNDPROC), hookedProc);
    EXPECT_EQ(session().prevWndProc, reinterpret_cast<LONG_PTR>(&previous));
    EXPECT_EQ(session().hWnd, mainWindow);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));  // no second registration
    EXPECT_EQ(reply({"once"}), "buf=once\n");
    EXPECT_EQ(handlerCalls.size(), 1u);
}

TEST_F(Receive, HandlerCanBeReplacedOrLeftOut) {
    ORLKResponse(otherHandler);
    peer.send_to(4999, "to the other");
    let_arrive();
    {
        StdoutCapture quiet;
        pump_until([] { return !otherHandlerCalls.empty(); });
    }
    ASSERT_EQ(otherHandlerCalls.size(), 1u);
    EXPECT_EQ(otherHandlerCalls[0].text, "to the other");
    EXPECT_TRUE(handlerCalls.empty());

    ORLKResponse(nullptr);
    request("A1");
    peer.send_to(4999, "nobody listens");
    let_arrive();
    StdoutCapture capture;
    pump_until([] { return session().OLKResponse(); });
    EXPECT_EQ(capture.finish(), "buf=nobody listens\n");
    EXPECT_EQ(session().lastResult, "nobody listens");
    EXPECT_EQ(otherHandlerCalls.size(), 1u);
}

}  // namespace
