// State behind the POSIX window and message layer. Windows, the message queue and the socket
// registrations belong to the thread that made them, as in Win32; only window classes are
// shared by the whole process.
#ifndef ORINLINK_PLATFORM_POSIX_WINDOW_STATE_H
#define ORINLINK_PLATFORM_POSIX_WINDOW_STATE_H

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "orinlink/win32.h"

namespace orlk::posix {

struct Window {
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    bool visible = false;
    bool messageOnly = false;  // made with the parent HWND_MESSAGE: never shown, never active
    bool destroying = false;   // WM_DESTROY is being sent; a nested DestroyWindow is a no-op
};

struct QueuedMessage {
    MSG msg;
    // Posted by the socket layer for a readable socket. While such a message waits in the queue
    // its socket is not watched, so one arrival gives one notification.
    bool socketRead = false;
};

// One socket handed to WSAAsyncSelect.
struct SocketRegistration {
    SOCKET sock;
    HWND hWnd;
    UINT message;
    long events;
    // Its FD_READ message has left the queue, and the socket waits to be re-armed.
    bool delivered = false;
};

struct ThreadState {
    // HWND values are keys here and never pointers: a handle that is not a key is refused
    // without being dereferenced.
    std::unordered_map<std::uintptr_t, Window> windows;
    HWND active = nullptr;
    std::deque<QueuedMessage> queue;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<SocketRegistration> sockets;
};

ThreadState& thread_state();

// The window record of a handle of this thread, or null for anything else.
Window* find_window(HWND hWnd);

// Milliseconds of a monotonic clock, for MSG::time.
DWORD message_time();

// Whether a message (WM_QUIT included) waits in this thread's queue.
bool message_waiting();

// Queues a message at the end of this thread's queue.
void post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool socketRead = false);

// Posts the read notification of every watched socket that has data waiting. Waits up to
// timeoutMs (-1: without limit) for one to become readable when none is yet; gives whether any
// notification was posted.
bool post_socket_reads(int timeoutMs);

// A socket's FD_READ message was taken out of the queue.
void socket_read_taken(SOCKET sock);

// The message was dispatched: if it was a socket's FD_READ notification, the socket is re-armed.
void socket_message_dispatched(const MSG& msg);

// Forgets the socket's registration (closesocket), so a descriptor number that the system
// hands out again does not inherit it.
void forget_socket(SOCKET sock);

// Forgets the window's socket registrations (DestroyWindow).
void forget_sockets_of(HWND hWnd);

}  // namespace orlk::posix

#endif  // ORINLINK_PLATFORM_POSIX_WINDOW_STATE_H
