/*
 * Drains a UDP socket on a thread of its own into a mutex-guarded queue, within a count and byte
 * limit, and makes an eventfd readable whenever the queue goes from empty to holding something or
 * a datagram is dropped. The server clears that eventfd, takes the whole queue and later reports
 * through handled() what it finished, which frees room for more. stop() signals a second eventfd,
 * joins the thread and then drains what is left on the caller's thread for a bounded time. A poll
 * or receive failure ends the thread, is kept for failure() and also wakes the server.
 */
#include "sheet/socket_reader.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace orinsheet {

namespace {

// A UDP payload over IPv4 holds at most this many bytes.
constexpr std::size_t kMaxPayload = 65507;

// Adding to an eventfd's counter makes it readable; with the descriptor non-blocking a full
// counter makes the write fail instead of waiting, and the result is ignored.
void signal_fd(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

}  // namespace

SocketReader::SocketReader(int sock, PendingLimits limits)
    : sock_(sock), limits_(limits), error_("cannot start the socket's reader") {
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    quit_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0 || quit_ < 0) return;
    // The stop signals stay with the server's thread, whose poll they interrupt.
    sigset_t all, old;
    // The new thread inherits the mask, so with all signals blocked there SIGINT and SIGTERM can
    // only be delivered to the other threads.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        thread_ = std::thread([this] { run(); });
        error_.clear();
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

SocketReader::~SocketReader() {
    stop();
    if (wake_ >= 0) close(wake_);
    if (quit_ >= 0) close(quit_);
}

// Reading an eventfd resets its counter to zero. Clearing before take() matters: a push after
// take() finds the queue empty and signals again, so no wake-up is lost.
void SocketReader::clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
}

void SocketReader::take(std::deque<Received>& into) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty `into` is swapped in whole, which leaves queue_ empty without moving each datagram.
    if (into.empty()) {
        into.swap(queue_);
        return;
    }
    for (Received& r : queue_) into.push_back(std::move(r));
    queue_.clear();
}

// Undoes push()'s accounting; until this is called, taken datagrams still count against the
// limits.
void SocketReader::handled(std::size_t count, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ -= count;
    bytes_ -= bytes;
}

std::uint64_t SocketReader::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

std::string SocketReader::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void SocketReader::stop() {
    if (!thread_.joinable()) return;
    signal_fd(quit_);
    thread_.join();
    // Runs after join(), so the socket is read by only one thread at a time.
    std::string buffer(kMaxPayload + 1, '\0');
    read_all(buffer, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
}

void SocketReader::run() {
    std::string buffer(kMaxPayload + 1, '\0');
    for (;;) {
        pollfd fds[2] = {{sock_, POLLIN, 0}, {quit_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::string("cannot wait for datagrams: ") + std::strerror(errno);
            signal_fd(wake_);
            return;
        }
        // Quit is checked before reading, leaving the remaining datagrams to stop()'s bounded
        // drain.
        if (fds[1].revents & POLLIN) return;
        if (!read_all(buffer)) return;
    }
}

bool SocketReader::read_all(std::string& buffer,
                            std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (unsigned n = 1;; ++n) {
        // The clock is read once every 1024 datagrams, not for each one.
        if (deadline && n % 1024 == 0 && std::chrono::steady_clock::now() >= *deadline) return true;
        Received r;
        socklen_t length = sizeof r.from;
        const ssize_t size = recvfrom(sock_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&r.from), &length);
        if (size < 0) {
            if (errno == EINTR) continue;
            // With MSG_DONTWAIT, EAGAIN means the socket is empty.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::string("cannot receive: ") + std::strerror(errno);
            signal_fd(wake_);
            return false;
        }
        r.payload.assign(buffer.data(), static_cast<std::size_t>(size));
        push(std::move(r));
    }
}

void SocketReader::push(Received&& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    // count_ and bytes_ include datagrams taken but not yet handled: with a count limit of 100 and
    // 60 waiting plus 40 taken, the next one is dropped.
    if (count_ + 1 > limits_.count || bytes_ + r.payload.size() > limits_.bytes) {
        ++dropped_;
        // The server is woken even with nothing queued, so that it reads dropped() and reports the
        // drop.
        if (queue_.empty()) signal_fd(wake_);  // the server reports the drop
        return;
    }
    ++count_;
    bytes_ += r.payload.size();
    if (queue_.empty()) signal_fd(wake_);
    queue_.push_back(std::move(r));
}

}  // namespace orinsheet
