// Ask and wait: a request whose answer the call itself waits for, dispatching the thread's
// messages meanwhile, so that a console program without a window gets answers too.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "link/receive_path.h"
#include "orinlink/orlk.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHiddenWindowClass = "OrinlinkReceiveWindow";

// Set while an ask waits: a window procedure or response handler that asks again during the
// wait would take the outer ask's answer for its own, so such a nested ask is refused.
bool asking = false;

struct AskingScope {
    AskingScope() { asking = true; }
    ~AskingScope() { asking = false; }
    AskingScope(const AskingScope&) = delete;
    AskingScope& operator=(const AskingScope&) = delete;
};

LRESULT CALLBACK hiddenWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

// The library's own window for a program that has none: message-only, so it is never shown,
// never becomes active and takes nothing from the program's windows. It lives as long as the
// thread that made it.
HWND make_hidden_window() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = hiddenWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kHiddenWindowClass;
    RegisterClassA(&wc);  // refused, harmlessly, when it was registered before
    return CreateWindowExA(0, kHiddenWindowClass, "orinlink", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           instance, nullptr);
}

// A window that ORLKServer hooked and that still exists receives the replies. Otherwise (never
// started, started while no window was active, or the hooked window destroyed) the receive path
// starts on the library's own window.
bool start_receive_path(ORLK& session) {
    if (session.serverStarted && session.hWnd != nullptr && IsWindow(session.hWnd)) return true;
    const HWND window = make_hidden_window();
    if (window == nullptr) return false;
    orlk::link::hook_window(session, window);
    return true;
}

// Milliseconds from now to the deadline, rounded up so that no wait ends early; 0 once it passed.
DWORD milliseconds_left(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<long long>(ms, 0x7fffffff));
}

// Dispatches the thread's messages until a reply is delivered (true), the time is up, or
// WM_QUIT comes (false). WM_QUIT is posted again, so the program's own loop still sees it. Between
// messages the thread sleeps in MsgWaitForMultipleObjects with what is left of the time.
bool wait_for_reply(ORLK& session, Clock::time_point start, int timeoutMs) {
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = start + std::chrono::milliseconds(limited ? timeoutMs : 0);
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (session.responseArrived) return true;
            // A window that keeps posting to itself must not hold the ask past its time.
            if (limited && milliseconds_left(deadline) == 0) return false;
        }
        if (session.responseArrived) return true;
        DWORD wait = INFINITE;
        if (limited) {
            wait = milliseconds_left(deadline);
            if (wait == 0) return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
}

}  // namespace

bool ORLK::OLKAsk(char* cell, char* result, int size, int timeoutMs) {
    const Clock::time_point start = Clock::now();
    const bool canHold = result != nullptr && size > 0;
    if (canHold) result[0] = '\0';
    // Replies reach only the single session (the receive path delivers to theSession).
    if (cell == nullptr || !canHold || this != theSession || asking) return false;
    const AskingScope scope;
    if (!start_receive_path(*this)) return false;

    // A reply that came after an earlier ask gave up is delivered now, as the answer to that
    // earlier request, so it is not taken for the answer to this one.
    orlk::link::deliver_waiting(*this);
    OLKRequest(cell);
    if (!wait_for_reply(*this, start, timeoutMs)) return false;

    const std::size_t length = std::min(lastResult.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(result, lastResult.data(), length);
    result[length] = '\0';
    return true;
}
