// The UDP socket's own reader: a thread that only moves datagrams from the socket into memory,
// so that nothing the server waits for (the book, a commit's sync, a busy machine between two
// turns of the server) leaves them in the kernel's queue, which overflows within milliseconds
// of a flood.
#ifndef ORINSHEET_SOCKET_READER_H
#define ORINSHEET_SOCKET_READER_H

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sheet/pending.h"

namespace orinsheet {

struct Received {
    std::string payload;
    sockaddr_in from{};
};

class SocketReader {
public:
    // Starts reading `sock` (not owned) on a thread of its own. At most `limits` datagrams and
    // value bytes wait between the socket and the server; beyond that each one is dropped and
    // counted. error() tells when the thread or its wake-up descriptors cannot be made.
    SocketReader(int sock, PendingLimits limits);
    ~SocketReader();
    SocketReader(const SocketReader&) = delete;
    SocketReader& operator=(const SocketReader&) = delete;

    const std::string& error() const { return error_; }
    // Readable while datagrams wait to be taken; clear() empties it before take().
    int wake_fd() const { return wake_; }
    void clear();
    // Appends every waiting datagram to `into`, in arrival order. Their memory counts until
    // handled() is told of them.
    void take(std::deque<Received>& into);
    void handled(std::size_t count, std::size_t bytes);
    // Datagrams dropped for want of memory, since the start.
    std::uint64_t dropped() const;
    // Why the socket could not be read (empty while it can).
    std::string failure() const;
    // Ends the thread, then reads what the socket still holds, for at most 200 ms.
    void stop();

private:
    void run();
    // Reads until the socket is empty, or until `deadline` when one is given (a flood that goes
    // on is not waited for). False when the socket cannot be read any more.
    bool read_all(std::string& buffer,
                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    void push(Received&& r);

    int sock_;
    PendingLimits limits_;
    int wake_ = -1;  // eventfd: datagrams wait
    int quit_ = -1;  // eventfd: the thread ends
    mutable std::mutex mutex_;
    std::deque<Received> queue_;
    std::size_t count_ = 0, bytes_ = 0;  // waiting here or taken and not yet handled
    std::uint64_t dropped_ = 0;
    std::string failure_;
    std::thread thread_;
    std::string error_;
};

}  // namespace orinsheet

#endif
