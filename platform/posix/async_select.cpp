// WSAAsyncSelect on POSIX: socket events become window messages without a thread of their own.
//
// The message loop watches the registered sockets itself (poll() in GetMessageA and
// PeekMessageA). Winsock's rules for a datagram socket are kept:
// - registration posts one FD_WRITE when FD_WRITE is asked for, as the socket is writable;
// - a readable socket posts one FD_READ and stays quiet until it is re-armed.
// Winsock re-arms on the next recv, which here is the C library's own and cannot be seen.
// Instead a socket is re-armed once its FD_READ message has left the queue (GetMessageA, or
// PeekMessageA with PM_REMOVE): the next look at the queue, which comes after the message was
// dispatched, posts a new FD_READ if data is still waiting. A procedure that reads what waits,
// as the receive path does, therefore sees exactly Winsock's messages; one that leaves data
// unread is told again on every pass of its loop.
// Registrations belong to the thread that made them, like the windows they name.
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "window_state.h"

namespace orlk::posix {

namespace {

// WSAMAKESELECTREPLY(event, error 0).
LPARAM select_reply(long event) { return static_cast<LPARAM>(event & 0xffff); }

bool read_waiting_in_queue(SOCKET sock) {
    const auto& queue = thread_state().queue;
    return std::any_of(queue.begin(), queue.end(), [sock](const QueuedMessage& q) {
        return q.socketRead && q.msg.wParam == static_cast<WPARAM>(sock);
    });
}

void forget_socket(SOCKET sock) {
    auto& sockets = thread_state().sockets;
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [sock](const SocketRegistration& r) { return r.sock == sock; }),
                  sockets.end());
}

}  // namespace

bool post_socket_reads(int timeoutMs) {
    auto& state = thread_state();
    std::vector<pollfd> watched;
    for (const SocketRegistration& r : state.sockets) {
        if ((r.events & FD_READ) != 0 && !read_waiting_in_queue(r.sock)) {
            watched.push_back(pollfd{r.sock, POLLIN, 0});
        }
    }
    int ready;
    do {
        ready = poll(watched.data(), watched.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;

    bool posted = false;
    for (const pollfd& p : watched) {
        if ((p.revents & POLLNVAL) != 0) {
            forget_socket(p.fd);  // closed behind our back
        } else if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            // An error is read by recv as well, so it is a read notification too.
            const auto r =
                std::find_if(state.sockets.begin(), state.sockets.end(),
                             [&p](const SocketRegistration& reg) { return reg.sock == p.fd; });
            if (r == state.sockets.end()) continue;
            post(r->hWnd, r->message, static_cast<WPARAM>(r->sock), select_reply(FD_READ), true);
            posted = true;
        }
    }
    return posted;
}

void forget_sockets_of(HWND hWnd) {
    auto& sockets = thread_state().sockets;
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [hWnd](const SocketRegistration& r) { return r.hWnd == hWnd; }),
                  sockets.end());
}

}  // namespace orlk::posix

extern "C" {

// A later call for the same socket replaces the registration; events 0 cancels it. As with
// Winsock the socket becomes non-blocking. Messages already queued stay where they are.
int WINAPI WSAAsyncSelect(SOCKET s, HWND hWnd, UINT msg, long events) {
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return SOCKET_ERROR;  // errno EBADF: WSAENOTSOCK
    if (events != 0 && orlk::posix::find_window(hWnd) == nullptr) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    orlk::posix::forget_socket(s);
    if (events == 0) return 0;
    if (fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return SOCKET_ERROR;
    orlk::posix::thread_state().sockets.push_back(
        orlk::posix::SocketRegistration{s, hWnd, msg, events});
    if ((events & FD_WRITE) != 0) {
        orlk::posix::post(hWnd, msg, static_cast<WPARAM>(s), orlk::posix::select_reply(FD_WRITE));
    }
    return 0;
}

}  // extern "C"
