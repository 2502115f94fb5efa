// WSAAsyncSelect on POSIX: socket events become window messages without a thread of their own.
//
// The message loop watches the registered sockets itself (poll() in GetMessageA and
// PeekMessageA). Winsock's rules for a datagram socket are kept:
// - registration posts one FD_WRITE when FD_WRITE is asked for, as the socket is writable;
// - a readable socket posts one FD_READ and then stays quiet until it is re-armed.
// Winsock re-arms on the next recv, which here is the C library's own and cannot be seen. So a
// socket whose FD_READ message has left the queue is re-armed
// - when DispatchMessageA has run the window procedure on that message (the procedure is where
//   the data is read), or
// - when the queue is next examined and nothing waits on the socket any more (a loop that reads
//   the socket itself without dispatching).
// If data still waits after the procedure returned (it read only part), the next examination
// posts a new FD_READ, as Winsock does after a recv that leaves data behind. A notification that
// is taken out and neither dispatched nor read is not repeated, so a loop that drains the queue
// never spins on it.
// Registrations belong to the thread that made them, like the windows they name.
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/window_state.h"

namespace orlk::posix {

namespace {

// WSAMAKESELECTREPLY(event, error 0).
LPARAM select_reply(long event) { return static_cast<LPARAM>(event & 0xffff); }

SocketRegistration* find_registration(SOCKET sock) {
    auto& sockets = thread_state().sockets;
    const auto found = std::find_if(sockets.begin(), sockets.end(),
                                    [sock](const SocketRegistration& r) { return r.sock == sock; });
    return found != sockets.end() ? &*found : nullptr;
}

bool read_waiting_in_queue(SOCKET sock) {
    const auto& queue = thread_state().queue;
    return std::any_of(queue.begin(), queue.end(), [sock](const QueuedMessage& q) {
        return q.socketRead && q.msg.wParam == static_cast<WPARAM>(sock);
    });
}

int poll_without_interruption(std::vector<pollfd>& fds, int timeoutMs) {
    int ready;
    do {
        ready = poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// Delivered sockets on which nothing waits any more were read by the program: re-arm them.
void rearm_emptied_sockets() {
    std::vector<pollfd> delivered;
    for (const SocketRegistration& r : thread_state().sockets) {
        if (r.delivered) delivered.push_back(pollfd{r.sock, POLLIN, 0});
    }
    if (delivered.empty() || poll_without_interruption(delivered, 0) < 0) return;
    for (const pollfd& p : delivered) {
        if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0) continue;
        if (SocketRegistration* r = find_registration(p.fd)) r->delivered = false;
    }
}

}  // namespace

bool post_socket_reads(int timeoutMs) {
    rearm_emptied_sockets();
    std::vector<pollfd> watched;
    for (const SocketRegistration& r : thread_state().sockets) {
        if ((r.events & FD_READ) != 0 && !r.delivered && !read_waiting_in_queue(r.sock)) {
            watched.push_back(pollfd{r.sock, POLLIN, 0});
        }
    }
    if (poll_without_interruption(watched, timeoutMs) <= 0) return false;

    bool posted = false;
    for (const pollfd& p : watched) {
        if ((p.revents & POLLNVAL) != 0) {
            forget_socket(p.fd);  // closed behind our back
        } else if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            // A pending error is what the next recv gives, so it is a read notification too.
            const SocketRegistration* r = find_registration(p.fd);
            if (r == nullptr) continue;
            post(r->hWnd, r->message, static_cast<WPARAM>(r->sock), select_reply(FD_READ), true);
            posted = true;
        }
    }
    return posted;
}

void socket_read_taken(SOCKET sock) {
    if (SocketRegistration* r = find_registration(sock)) r->delivered = true;
}

void socket_message_dispatched(const MSG& msg) {
    if (WSAGETSELECTEVENT(msg.lParam) != FD_READ) return;
    SocketRegistration* r = find_registration(static_cast<SOCKET>(msg.wParam));
    if (r != nullptr && r->message == msg.message) r->delivered = false;
}

void forget_socket(SOCKET sock) {
    auto& sockets = thread_state().sockets;
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [sock](const SocketRegistration& r) { return r.sock == sock; }),
                  sockets.end());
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
// Winsock the socket becomes non-blocking, and messages already queued stay where they are.
int WINAPI WSAAsyncSelect(SOCKET s, HWND hWnd, UINT msg, long events) {
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return SOCKET_ERROR;  // errno EBADF: WSAENOTSOCK
    if (events != 0 && orlk::posix::find_window(hWnd) == nullptr) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    // A notification already handed out still counts: the replacement is not armed twice.
    const orlk::posix::SocketRegistration* old = orlk::posix::find_registration(s);
    const bool delivered = old != nullptr && old->delivered;
    orlk::posix::forget_socket(s);
    if (events == 0) return 0;
    if (fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return SOCKET_ERROR;
    orlk::posix::thread_state().sockets.push_back(
        orlk::posix::SocketRegistration{s, hWnd, msg, events, delivered});
    if ((events & FD_WRITE) != 0) {
        orlk::posix::post(hWnd, msg, static_cast<WPARAM>(s), orlk::posix::select_reply(FD_WRITE));
    }
    return 0;
}

}  // extern "C"
