// The Win32 window and message subset on POSIX: windows, the queue, and socket notifications,
// with real UDP sockets on 127.0.0.1 (port 0).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "orinlink/win32.h"
#include "tests/support/udp_peer.h"

namespace {

// One call to recorder, so tests can check which window got which message with which parameters,
// in order.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Filled by recorder and cleared in SetUp; its size counts procedure calls.
std::vector<Seen> seen;
// What recorder returns for every message, so a test can tell that a call's result came from the
// procedure.
LRESULT answer = 0;

// What WM_CREATE carried; its CREATESTRUCTA lives only during the call.
std::string createdName;
int createdWidth = 0;
LPVOID createdParam = nullptr;

// Records every message, whatever its window, and answers with `answer`; for WM_CREATE, lParam is
// read as a CREATESTRUCTA.
LRESULT CALLBACK recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({hwnd, message, wParam, lParam});
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        createdName = create->lpszName;
        createdWidth = create->cx;
        createdParam = create->lpCreateParams;
    }
    return answer;
}

// Answers 77 to everything, a value no other procedure here returns, so a result of 77 shows which
// procedure ran.
LRESULT CALLBACK other(HWND, UINT, WPARAM, LPARAM) { return 77; }

// Posts WM_QUIT with code 5 on WM_DESTROY and leaves all else to DefWindowProcA, which destroys
// the window on WM_CLOSE.
LRESULT CALLBACK quitter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(5);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Answering -1 to WM_CREATE makes CreateWindowA return null.
LRESULT CALLBACK refuser(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_CREATE ? -1 : 0;
}

const char* recorder_class() {
    // The lambda runs once, on the first call, and registers all three classes; later calls only
    // return the name, so no class is registered twice.
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recorder;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "Recorder";
        RegisterClassA(&wc);
        wc.lpfnWndProc = quitter;
        wc.lpszClassName = "Quitter";
        RegisterClassA(&wc);
        wc.lpfnWndProc = refuser;
        wc.lpszClassName = "Refuser";
        RegisterClassA(&wc);
        return "Recorder";
    }();
    return name;
}

// The default argument calls recorder_class on every call, so the classes exist before the first
// window is made.
HWND make_window(DWORD style = WS_OVERLAPPEDWINDOW, const char* className = recorder_class()) {
    return CreateWindowA(className, "test", style, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Everything waiting in the queue, removed.
std::vector<MSG> drain() {
    std::vector<MSG> messages;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) messages.push_back(msg);
    return messages;
}

// Each test starts with a fresh recorder window, an empty queue, no recorded calls (its own
// WM_CREATE included) and answer 0.
class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        window = make_window();
        ASSERT_NE(window, nullptr);
        drain();
        seen.clear();
        answer = 0;
    }
    void TearDown() override {
        // A test may have destroyed the window already; drain removes what the test left queued,
        // so nothing reaches the next test.
        if (IsWindow(window)) DestroyWindow(window);
        drain();
    }
    HWND window = nullptr;
};

// The message number the socket tests ask WSAAsyncSelect to post.
constexpr UINT kSocketMessage = WM_USER + 2;

// WM_CREATE is sent inside CreateWindowA before it returns, and WM_DESTROY inside DestroyWindow; a
// second DestroyWindow fails without calling the procedure again.
TEST_F(Windows, CreateSendsWmCreateAndDestroySendsWmDestroy) {
    int param = 0;
    HWND made = CreateWindowA(recorder_class(), "made", 0, 0, 0, 123, 45, nullptr, nullptr,
                              GetModuleHandleA(nullptr), &param);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hwnd, made);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(createdName, "made");
    EXPECT_EQ(createdWidth, 123);
    EXPECT_EQ(createdParam, &param);
    seen.clear();
    EXPECT_TRUE(DestroyWindow(made));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hwnd, made);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(made));
    EXPECT_FALSE(DestroyWindow(made));
    EXPECT_EQ(seen.size(), 1u);
}

// Class names match without regard to case and a numeric atom names the same class; duplicates,
// null and a missing procedure are refused.
TEST_F(Windows, ClassesAreFoundByNameOrAtomAndRegisteredOnce) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = other;
    wc.lpszClassName = "OnceOnly";
    const ATOM atom = RegisterClassA(&wc);
    EXPECT_NE(atom, 0);
    wc.lpszClassName = "ONCEONLY";  // class names ignore case
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    wc.lpszClassName = "NoProcedure";
    wc.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassA(&wc), 0);

    HWND byName = make_window(0, "onceonly");
    // The atom carried in the pointer's value, in place of a name.
    HWND byAtom = make_window(0, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(atom)));
    EXPECT_EQ(SendMessageA(byName, WM_USER, 0, 0), 77);
    EXPECT_EQ(SendMessageA(byAtom, WM_USER, 0, 0), 77);
    EXPECT_EQ(make_window(0, "NoSuchClass"), nullptr);
    EXPECT_EQ(make_window(0, "Refuser"), nullptr);  // WM_CREATE answered with -1
    DestroyWindow(byName);
    DestroyWindow(byAtom);
}

TEST_F(Windows, BogusHandlesAreRefused) {
    int local = 0;
    // Three kinds of invalid handle: a number never handed out, the address of a local, and -1;
    // each call must fail and no procedure be reached.
    const HWND bogus[] = {reinterpret_cast<HWND>(0x1234), reinterpret_cast<HWND>(&local),
                          reinterpret_cast<HWND>(-1)};
    for (HWND h : bogus) {
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(ShowWindow(h, SW_SHOW));
        EXPECT_FALSE(UpdateWindow(h));
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_EQ(SetActiveWindow(h), nullptr);
        EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), 0);
        EXPECT_EQ(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&other)), 0);
        EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
        EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
        EXPECT_EQ(WSAAsyncSelect(0, h, kSocketMessage, FD_READ), SOCKET_ERROR);
    }
    MSG msg{};
    msg.hwnd = bogus[0];
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    // A bad window filter gives -1, unlike 0 for WM_QUIT.
    EXPECT_EQ(GetMessageA(&msg, bogus[0], 0, 0), -1);
    EXPECT_FALSE(PeekMessageA(&msg, bogus[0], 0, 0, PM_REMOVE));
    EXPECT_TRUE(seen.empty());
}

// Creating with WS_VISIBLE or showing makes a window active; ShowWindow returns whether it was
// visible before, and hiding or destroying the active window leaves none active.
TEST_F(Windows, VisibleOrShownWindowBecomesActive) {
    SetActiveWindow(nullptr);
    HWND hidden = make_window();
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_FALSE(ShowWindow(hidden, SW_SHOWDEFAULT));  // was not visible before
    EXPECT_EQ(GetActiveWindow(), hidden);
    EXPECT_TRUE(UpdateWindow(hidden));

    HWND visible = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(GetActiveWindow(), visible);
    EXPECT_EQ(SetActiveWindow(hidden), visible);
    EXPECT_EQ(GetActiveWindow(), hidden);
    EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));
    EXPECT_EQ(GetActiveWindow(), nullptr);

    ShowWindow(visible, SW_SHOW);
    DestroyWindow(visible);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    DestroyWindow(hidden);
}

// Windows and the active window belong to their thread: another thread sees no active window and
// does not accept this thread's window as valid.
TEST_F(Windows, ActiveWindowBelongsToItsThread) {
    ShowWindow(window, SW_SHOW);
    // Non-null, TRUE starting values, so the checks prove the thread overwrote them.
    HWND seenThere = reinterpret_cast<HWND>(1);
    BOOL validThere = TRUE;
    std::thread([&] {
        seenThere = GetActiveWindow();
        validThere = IsWindow(window);
    }).join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_FALSE(validThere);
    EXPECT_EQ(GetActiveWindow(), window);
}

// SetWindowLongPtrA returns the previous value; DispatchMessageA uses the window's current
// procedure, while CallWindowProcA calls whichever one it is given.
TEST_F(Windows, ProceduresAreReplacedAndCalled) {
    const LONG_PTR original = GetWindowLongPtrA(window, GWLP_WNDPROC);
    EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(&recorder));
    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&other)),
              original);
    PostMessageA(window, WM_USER + 9, 1, 2);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&msg), 77);  // the current procedure, not the class's
    EXPECT_TRUE(seen.empty());

    answer = 1234;
    EXPECT_EQ(CallWindowProcA(reinterpret_cast<WNDPROC>(original), window, WM_USER + 1, 3, 4),
              1234);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(seen[0].wParam, 3u);
    EXPECT_EQ(seen[0].lParam, 4);
    // A null procedure yields 0.
    EXPECT_EQ(CallWindowProcA(nullptr, window, WM_USER, 0, 0), 0);

    // GWLP_USERDATA starts at 0 and keeps what is set; an unknown index reads as 0.
    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), 42);
    EXPECT_EQ(GetWindowLongPtrA(window, 12345), 0);
    SetWindowLongPtrA(window, GWLP_WNDPROC, original);
}

// DefWindowProcA answers 0 to messages it does not handle and destroys the window on WM_CLOSE,
// which sends WM_DESTROY.
TEST_F(Windows, DefWindowProcClosesOnWmClose) {
    EXPECT_EQ(DefWindowProcA(window, WM_USER, 1, 2), 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(seen.back().message, static_cast<UINT>(WM_DESTROY));
}

// The queue holds window(1), second(2), thread(3), window(4): the filter on second takes 2, the
// filter -1 takes 3, the range filter takes 4, and the unfiltered GetMessageA then returns 1, the
// oldest left.
TEST_F(Windows, QueueKeepsOrderAndFilters) {
    HWND second = make_window();
    PostMessageA(window, WM_USER + 1, 1, 0);
    PostMessageA(second, WM_USER + 2, 2, 0);
    PostMessageA(nullptr, WM_USER + 3, 3, 0);  // a thread message
    PostMessageA(window, WM_USER + 4, 4, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, second, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, second);
    EXPECT_FALSE(PeekMessageA(&msg, second, 0, 0, PM_REMOVE));
    // -1 as the window filter takes only messages posted with no window.
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(DispatchMessageA(&msg), 0);  // thread messages go to no procedure
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 4, WM_USER + 4, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4u);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_TRUE(drain().empty());

    // A destroyed window's waiting messages go with it.
    PostMessageA(second, WM_USER, 0, 0);
    DestroyWindow(second);
    EXPECT_TRUE(drain().empty());
    // TranslateMessage accepts the last message taken and returns TRUE.
    EXPECT_TRUE(TranslateMessage(&msg));
}

// PostQuitMessage does not jump the queue: earlier messages come out first, then WM_QUIT, which
// GetMessageA reports with 0 and removes.
TEST_F(Windows, PostQuitMessageEndsGetMessageAfterWaitingMessages) {
    PostMessageA(window, WM_USER, 7, 0);
    PostQuitMessage(3);
    MSG msg;
    // The peek shows the earlier message still waits ahead of the quit.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.wParam, 7u);
    // WM_QUIT passes any filter; PM_NOREMOVE leaves it pending.
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_USER, WM_USER, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A window whose parent is HWND_MESSAGE never becomes active, even with WS_VISIBLE or
// SetActiveWindow, yet its posted messages are returned and dispatched.
TEST_F(Windows, MessageOnlyWindowIsNeverActiveButGetsItsMessages) {
    SetActiveWindow(nullptr);
    HWND messageOnly =
        CreateWindowExA(0, recorder_class(), "hidden", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 0,
                        HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(messageOnly, nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_FALSE(ShowWindow(messageOnly, SW_SHOW));
    EXPECT_EQ(SetActiveWindow(messageOnly), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);

    seen.clear();
    PostMessageA(messageOnly, WM_USER + 3, 1, 2);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, messageOnly);
    DispatchMessageA(&msg);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_USER + 3));
    EXPECT_TRUE(DestroyWindow(messageOnly));
}

// MsgWaitForMultipleObjects with a time-out, measured: it sleeps the whole time when nothing
// comes, and returns at once for what already waits.
double elapsed_ms(std::chrono::steady_clock::time_point since) {
    // Milliseconds since `since`, with fractions, for the timing checks.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// 150 to 650 ms allows for scheduling delay; 0 only polls; a message already waiting or a pending
// WM_QUIT ends even an INFINITE wait at once; one null handle gives WAIT_FAILED.
TEST_F(Windows, MsgWaitEndsAfterItsTimeOrForAWaitingMessage) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 150, QS_ALLINPUT), WAIT_TIMEOUT);
    const double waited = elapsed_ms(start);
    EXPECT_GE(waited, 150);
    EXPECT_LT(waited, 650);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);

    PostMessageA(window, WM_USER, 0, 0);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_LT(elapsed_ms(start), 100);
    drain();
    PostQuitMessage(1);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
    drain();

    HANDLE handle = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

// WM_CLOSE reaches quitter, DefWindowProcA destroys the window, WM_DESTROY posts quit code 5, and
// GetMessageA returns 0 with that code in wParam after exactly one dispatch.
TEST_F(Windows, UsualSkeletonRunsUntilTheWindowIsDestroyed) {
    HWND main = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Quitter");
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_CLOSE, 0, 0);
    MSG msg;
    int dispatched = 0;
    BOOL result;
    while ((result = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++dispatched;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(dispatched, 1);
    EXPECT_FALSE(IsWindow(main));
}

// Adds a UdpPeer as sender and a plain UDP descriptor on a free port, which the tests register
// with WSAAsyncSelect against the fixture's window.
class Sockets : public Windows {
protected:
    // Empties the whole queue and keeps only kSocketMessage entries; anything else queued is
    // dropped.
    std::vector<MSG> socket_messages() {
        std::vector<MSG> found;
        for (const MSG& msg : drain()) {
            if (msg.message == kSocketMessage) found.push_back(msg);
        }
        return found;
    }
    UdpPeer sender{0};
    SOCKET sock() const { return listenerSocket; }
    void SetUp() override {
        Windows::SetUp();
        ASSERT_TRUE(sender.ok());
        // The watched socket: a plain descriptor bound to any free port.
        listenerSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        ASSERT_EQ(bind(listenerSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(listenerSocket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    void TearDown() override {
        // Events 0 cancels the registration before the descriptor is closed.
        WSAAsyncSelect(listenerSocket, window, 0, 0);
        closesocket(listenerSocket);
        Windows::TearDown();
    }
    std::string read_one() {
        char buffer[100];
        const auto n = recv(listenerSocket, buffer, sizeof buffer, 0);
        return n < 0 ? std::string("<none>") : std::string(buffer, static_cast<std::size_t>(n));
    }
    SOCKET listenerSocket = INVALID_SOCKET;
    int port = 0;
};

// A fresh UDP socket is writable, so asking for FD_WRITE posts one notification at once and only
// once; registering again for FD_READ alone posts nothing while no data waits.
TEST_F(Sockets, RegistrationPostsOneFdWriteWhenAskedFor) {
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ | FD_WRITE), 0);
    auto messages = socket_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].hwnd, window);
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(sock()));
    EXPECT_EQ(messages[0].lParam, FD_WRITE);
    EXPECT_TRUE(socket_messages().empty());

    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ), 0);
    EXPECT_TRUE(socket_messages().empty());
}

// Two datagrams still give one FD_READ: it is not posted again until the message is dispatched or
// the socket read empty, and repeated PM_NOREMOVE peeks add no copies.
TEST_F(Sockets, ReadablePostsOneFdReadUntilReArmed) {
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ | FD_CLOSE), 0);
    EXPECT_TRUE(socket_messages().empty());
    sender.send_to(port, "one");
    sender.send_to(port, "two");
    MSG msg;
    for (int look = 0; look < 3; ++look) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, kSocketMessage);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(sock()));
    // The event is in lParam's low word and the error in its high word; 0 means no error.
    EXPECT_EQ(LOWORD(msg.lParam), FD_READ);
    EXPECT_EQ(HIWORD(msg.lParam), 0);
    // Taken out but neither dispatched nor read: no second notification, and no spinning.
    EXPECT_TRUE(socket_messages().empty());

    // Dispatching re-arms; the procedure read nothing, so data still waits and is told again.
    DispatchMessageA(&msg);
    ASSERT_EQ(seen.size(), 1u);
    auto messages = socket_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(LOWORD(messages[0].lParam), FD_READ);

    // A loop that reads the socket itself re-arms it by emptying it.
    EXPECT_EQ(read_one(), "one");
    EXPECT_EQ(read_one(), "two");
    EXPECT_TRUE(socket_messages().empty());
    sender.send_to(port, "three");
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, kSocketMessage);
    EXPECT_EQ(read_one(), "three");
}

// The notification reaches the procedure through DispatchMessageA like any posted message, with
// FD_READ as lParam.
TEST_F(Sockets, DispatchedNotificationReachesTheCurrentProcedure) {
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ), 0);
    sender.send_to(port, "x");
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    DispatchMessageA(&msg);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, kSocketMessage);
    EXPECT_EQ(seen[0].lParam, FD_READ);
}

// Events 0 cancels; a second registration for a socket replaces the first, here moving it to
// another window and message; destroying that window drops it; an invalid socket is refused.
TEST_F(Sockets, CancelReplaceAndDestroyEndNotifications) {
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ), 0);
    ASSERT_EQ(WSAAsyncSelect(sock(), window, 0, 0), 0);  // events 0 cancels
    sender.send_to(port, "a");
    EXPECT_TRUE(socket_messages().empty());

    HWND second = make_window();
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ), 0);
    ASSERT_EQ(WSAAsyncSelect(sock(), second, WM_USER + 5, FD_READ), 0);  // replaces
    auto all = drain();
    // "a" waited during both registrations, yet only the replacing one's notification is queued.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].hwnd, second);
    EXPECT_EQ(all[0].message, static_cast<UINT>(WM_USER + 5));

    DestroyWindow(second);  // forgets its registration
    EXPECT_EQ(read_one(), "a");
    sender.send_to(port, "b");
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(WSAAsyncSelect(-1, window, kSocketMessage, FD_READ), SOCKET_ERROR);
}

// After WSAAsyncSelect, recv on an empty socket fails at once with WSAEWOULDBLOCK instead of
// waiting.
TEST_F(Sockets, RegistrationMakesTheSocketNonBlocking) {
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ), 0);
    EXPECT_EQ(read_one(), "<none>");
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// A datagram that arrives during the wait ends it with its notification queued.
TEST_F(Sockets, MsgWaitEndsWhenAWatchedSocketBecomesReadable) {
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ), 0);
    // The datagram is sent 100 ms late, so the wait has begun when it arrives.
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sender.send_to(port, "wake");
    });
    const auto start = std::chrono::steady_clock::now();
    const DWORD result = MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT);
    const double waited = elapsed_ms(start);
    late.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // Far below the 5000 ms limit, so the datagram ended the wait.
    EXPECT_LT(waited, 2000);
    auto messages = socket_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(LOWORD(messages[0].lParam), FD_READ);
    EXPECT_EQ(read_one(), "wake");
}

// User plus system processor time of the whole process, in seconds.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A blocked GetMessageA sleeps in the kernel: the 300 ms until the datagram arrives cost the
// process almost no processor time.
TEST_F(Sockets, BlockedGetMessageUsesNoProcessorTime) {
    ASSERT_EQ(WSAAsyncSelect(sock(), window, kSocketMessage, FD_READ), 0);
    const double before = cpu_seconds();
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sender.send_to(port, "wake");
    });
    MSG msg;
    const BOOL result = GetMessageA(&msg, nullptr, 0, 0);
    const double used = cpu_seconds() - before;
    late.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(msg.message, kSocketMessage);
    EXPECT_EQ(read_one(), "wake");
    // 0.05 s of processor time against 300 ms of waiting; a loop that spun while waiting would use
    // far more.
    EXPECT_LT(used, 0.05);
}

}  // namespace
