// The thread's message queue: posting, sending, retrieving and dispatching messages.
//
// Retrieval first turns readable watched sockets into notifications (async_select.cpp), then
// takes the oldest message that passes the filter. WM_QUIT comes only when no other message
// passes, and it passes every filter. GetMessageA then sleeps in poll() on the watched sockets,
// so a program waiting for a reply uses no processor time.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include "platform/posix/window_state.h"

namespace orlk::posix {

DWORD message_time() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool socketRead) {
    QueuedMessage queued{};
    queued.msg.hwnd = hWnd;
    queued.msg.message = message;
    queued.msg.wParam = wParam;
    queued.msg.lParam = lParam;
    queued.msg.time = message_time();
    queued.socketRead = socketRead;
    thread_state().queue.push_back(queued);
}

bool message_waiting() {
    const auto& state = thread_state();
    return !state.queue.empty() || state.quitPending;
}

namespace {

// hWnd null: every message of the thread; (HWND)-1: thread messages only; otherwise the
// messages of that window. A range of 0 to 0 takes every message number.
bool passes(const MSG& msg, HWND hWnd, UINT filterMin, UINT filterMax) {
    if (hWnd == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd != nullptr) return false;
    } else if (hWnd != nullptr && msg.hwnd != hWnd) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool valid_filter(HWND hWnd) {
    return hWnd == nullptr || hWnd == reinterpret_cast<HWND>(-1) || find_window(hWnd) != nullptr;
}

// Takes (or, without remove, copies) the first message that passes; gives whether there was one.
bool take(LPMSG out, HWND hWnd, UINT filterMin, UINT filterMax, bool remove) {
    auto& state = thread_state();
    for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
        if (!passes(it->msg, hWnd, filterMin, filterMax)) continue;
        *out = it->msg;
        if (remove) {
            const bool socketRead = it->socketRead;
            state.queue.erase(it);
            if (socketRead) socket_read_taken(static_cast<SOCKET>(out->wParam));
        }
        return true;
    }
    if (state.quitPending) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(state.quitCode);
        out->time = message_time();
        if (remove) state.quitPending = false;
        return true;
    }
    return false;
}

}  // namespace

}  // namespace orlk::posix

using orlk::posix::find_window;
using orlk::posix::thread_state;

extern "C" {

BOOL WINAPI PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != nullptr && find_window(hWnd) == nullptr) return FALSE;
    orlk::posix::post(hWnd, msg, wParam, lParam);
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const orlk::posix::Window* window = find_window(hWnd);
    if (window == nullptr || window->proc == nullptr) return 0;
    return window->proc(hWnd, msg, wParam, lParam);
}

// Gives 0 for WM_QUIT, -1 for a bad argument, and 1 for any other message.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
    if (msg == nullptr || !orlk::posix::valid_filter(hWnd)) return -1;
    orlk::posix::post_socket_reads(0);
    while (!orlk::posix::take(msg, hWnd, filterMin, filterMax, true)) {
        orlk::posix::post_socket_reads(-1);
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (msg == nullptr || !orlk::posix::valid_filter(hWnd)) return FALSE;
    orlk::posix::post_socket_reads(0);
    const bool remove = (removeMsg & PM_REMOVE) != 0;
    return orlk::posix::take(msg, hWnd, filterMin, filterMax, remove) ? TRUE : FALSE;
}

// There are no keyboard messages to translate.
BOOL WINAPI TranslateMessage(const MSG*) { return TRUE; }

// Calls the window's current procedure; thread messages (no window) are not dispatched.
LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    const LRESULT result = SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    orlk::posix::socket_message_dispatched(*msg);
    return result;
}

void WINAPI PostQuitMessage(int exitCode) {
    auto& state = thread_state();
    state.quitPending = true;
    state.quitCode = exitCode;
}

// The wait sleeps in poll() on the watched sockets; a readable one posts its notification and
// ends the wait. Nothing else can post to this thread's queue while it sleeps (posting belongs
// to the thread itself), so sockets and the time are all there is to wait for.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds,
                                       DWORD) {
    if (count != 0) {
        errno = EINVAL;
        return WAIT_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    const bool limited = milliseconds != INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    orlk::posix::post_socket_reads(0);
    while (!orlk::posix::message_waiting()) {
        int timeoutMs = -1;
        if (limited) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return WAIT_TIMEOUT;
            // Rounded up, so the wait never ends before its time; poll() takes an int.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            timeoutMs = static_cast<int>(std::min<long long>(ms, INT_MAX));
        }
        orlk::posix::post_socket_reads(timeoutMs);
    }
    return WAIT_OBJECT_0;
}

}  // extern "C"
