#include "sheet/serve_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "sheet/log_line.h"

namespace orinsheet {

namespace {

using Clock = std::chrono::steady_clock;

// While the drain waits for the book, a second stop signal is looked for this often.
constexpr int kDrainPollMs = 200;

// Takes the datagrams that the reader moves into memory, in order, until a stop signal. False
// when the socket cannot be read or waited for.
bool take_until_stopped(DatagramTurns& turns, SocketReader& reader, std::deque<Received>& inbox,
                        StopSignals& stop, std::FILE* err) {
    bool stopping = false;
    while (!stopping) {
        pollfd fds[2] = {{reader.wake_fd(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        if (poll(fds, 2, inbox.empty() ? turns.poll_timeout() : turns.inbox_timeout()) < 0) {
            if (errno == EINTR) continue;
            log_line(err, std::string("cannot wait for datagrams: ") + std::strerror(errno));
            return false;
        }
        stopping = (fds[1].revents & POLLIN) != 0 && stop.signalled();
        // Cleared before the take: what arrives after the take wakes the next poll.
        if (fds[0].revents & POLLIN) reader.clear();
        reader.take(inbox);
        if (const std::string failure = reader.failure(); !failure.empty()) {
            log_line(err, failure);
            return false;
        }
        turns.overflowed(reader.dropped());
        turns.receive(inbox, reader);
        turns.work();
    }
    return true;
}

// After the stop: see serve_until_stopped.
int finish(DatagramTurns& turns, SocketReader& reader, std::deque<Received>& inbox,
           StopSignals& stop, std::FILE* out, std::FILE* err) {
    reader.stop();
    reader.take(inbox);
    turns.overflowed(reader.dropped());
    while (!inbox.empty()) {
        turns.receive(inbox, reader);
        turns.work();
    }
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(kStopGraceSeconds);
    while (turns.waiting() && Clock::now() < giveUp) {
        pollfd fd{stop.fd(), POLLIN, 0};
        const int timeout = std::min(turns.poll_timeout(), kDrainPollMs);
        if (poll(&fd, 1, timeout) > 0 && stop.signalled()) break;
        turns.work();
    }
    if (turns.waiting()) {
        log_line(err, "stopped with " + datagrams(turns.waiting_count()) +
                          " not stored: the book did not take them");
        return 1;
    }
    log_line(out, "stopped");
    return 0;
}

}  // namespace

int serve_until_stopped(DatagramTurns& turns, SocketReader& reader, StopSignals& stop,
                        std::FILE* out, std::FILE* err) {
    std::deque<Received> inbox;  // taken from the reader, not yet handled
    if (!take_until_stopped(turns, reader, inbox, stop, err)) return 1;
    return finish(turns, reader, inbox, stop, out, err);
}

}  // namespace orinsheet
