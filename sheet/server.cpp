#include "sheet/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "sheet/datagram.h"
#include "sheet/store.h"

namespace orinsheet {

namespace {

// A UDP payload over IPv4 holds at most this many bytes.
constexpr std::size_t kMaxPayload = 65507;
// One batch takes at most this many datagrams, so that a flood still commits now and then.
constexpr int kMaxBatch = 1024;

// Write end of the self-pipe that turns SIGINT and SIGTERM into a readable descriptor.
volatile sig_atomic_t stopPipe = -1;

extern "C" void on_stop_signal(int) {
    const int saved = errno;
    const char byte = 1;
    if (stopPipe >= 0) {
        [[maybe_unused]] const ssize_t n = write(stopPipe, &byte, 1);
    }
    errno = saved;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Installs the stop handlers for the lifetime of the server and puts the old ones back after.
class StopSignals {
public:
    explicit StopSignals(int writeEnd) {
        stopPipe = writeEnd;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
        // A reader of our output that goes away must not kill the server before it commits.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
        stopPipe = -1;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ {
    }, oldTerm_{}, oldPipe_{};
};

struct Received {
    std::string payload;
    sockaddr_in from{};
};

struct Reply {
    std::string text;
    sockaddr_in to{};
};

std::string address_text(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

void log_line(std::FILE* stream, const std::string& line) {
    std::fprintf(stream, "orinsheet: %s\n", line.c_str());
    std::fflush(stream);
}

class Server {
public:
    Server(const ServeOptions& options, Store& store, int sock, std::FILE* out, std::FILE* err)
        : options_(options), store_(store), sock_(sock), out_(out), err_(err) {}

    // Reads everything waiting on the socket and handles it as one batch.
    void handle_batch() {
        std::vector<Received> batch;
        while (static_cast<int>(batch.size()) < kMaxBatch) {
            Received r;
            socklen_t length = sizeof r.from;
            const ssize_t n = recvfrom(sock_, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&r.from), &length);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    log_line(err_, std::string("cannot receive: ") + std::strerror(errno));
                }
                break;
            }
            r.payload.assign(buffer_.data(), static_cast<std::size_t>(n));
            batch.push_back(std::move(r));
        }
        if (batch.empty()) return;

        report_ = BatchReport();
        std::vector<Reply> replies;
        int stored = 0;
        try {
            store_.begin();
            for (const Received& r : batch) apply(r, replies, stored);
            store_.commit();
        } catch (const StoreError& e) {
            // Nothing of this batch is kept, so nothing of it is confirmed or answered.
            log_line(err_, std::string("cannot store a batch of ") + std::to_string(batch.size()) +
                               " datagrams: " + e.what());
            try {
                store_.rollback();
            } catch (const StoreError&) {
            }
            return;
        }
        // The observer hears of the batch first, so that whoever reads "stored" or a reply
        // finds the batch in the page too.
        if (options_.observer != nullptr) {
            report_.datagrams = batch.size();
            report_.requests = replies.size();
            options_.observer->batch(std::move(report_));
        }
        report_ = BatchReport();
        if (stored > 0) log_line(out_, "stored " + std::to_string(stored));
        for (const Reply& reply : replies) send_reply(reply);
    }

private:
    void apply(const Received& r, std::vector<Reply>& replies, int& stored) {
        const Datagram datagram = parse_datagram(r.payload);
        if (const auto* input = std::get_if<InputCommand>(&datagram)) {
            store_.set(input->cell, input->value);
            ++stored;
            note_change(input->cell, input->value, false);
            if (options_.verbose) {
                log_line(out_,
                         format_cell_name(input->cell) + " <- \"" + printable(input->value) + "\"");
            }
        } else if (const auto* send = std::get_if<SendCommand>(&datagram)) {
            const std::optional<CellRef> cell = store_.append(send->column, send->value);
            if (!cell) {
                drop(r, "column " + column_letters(send->column) + " is full");
                return;
            }
            ++stored;
            note_change(*cell, send->value, true);
            if (options_.verbose) {
                log_line(out_, format_cell_name(*cell) + " <- \"" + printable(send->value) +
                                   "\" (send " + std::to_string(send->column) + ")");
            }
        } else if (const auto* request = std::get_if<RequestCommand>(&datagram)) {
            Reply reply{store_.get(request->cell), r.from};
            if (options_.verbose) {
                log_line(out_, format_cell_name(request->cell) + " -> " + address_text(r.from) +
                                   " \"" + printable(reply.text) + "\"");
            }
            replies.push_back(std::move(reply));
        } else {
            drop(r, std::get<Malformed>(datagram).reason);
        }
    }

    void note_change(CellRef cell, const std::string& text, bool sent) {
        if (options_.observer != nullptr) report_.changes.push_back({cell, text, sent});
    }

    void drop(const Received& r, const std::string& reason) {
        if (options_.observer != nullptr) report_.dropped.push_back(reason);
        log_line(err_, "dropped \"" + printable(r.payload) + "\" from " + address_text(r.from) +
                           ": " + reason);
    }

    void send_reply(const Reply& reply) {
        // The library keeps 1023 bytes of a reply; the rest is its business, but a reply must
        // still fit in one datagram.
        const std::size_t size = reply.text.size() < kMaxPayload ? reply.text.size() : kMaxPayload;
        if (sendto(sock_, reply.text.data(), size, 0, reinterpret_cast<const sockaddr*>(&reply.to),
                   sizeof reply.to) < 0) {
            log_line(err_, "cannot answer " + address_text(reply.to) + ": " + std::strerror(errno));
        }
    }

    const ServeOptions& options_;
    Store& store_;
    int sock_;
    std::FILE* out_;
    std::FILE* err_;
    // Made once, not per batch: under a light load every datagram is a batch of its own.
    std::vector<char> buffer_ = std::vector<char>(kMaxPayload + 1);
    // What the current batch did, for the observer.
    BatchReport report_;
};

}  // namespace

int serve(const ServeOptions& options, std::FILE* out, std::FILE* err) {
    std::unique_ptr<Store> store;
    try {
        store = std::make_unique<Store>(options.book, Store::Mode::ReadWrite);
    } catch (const StoreError& e) {
        log_line(err, e.what());
        return 1;
    }

    const Descriptor sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock.get() < 0 ||
        bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        log_line(err, "cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                          std::strerror(errno));
        return 1;
    }
    socklen_t length = sizeof address;
    getsockname(sock.get(), reinterpret_cast<sockaddr*>(&address), &length);
    // Datagrams that arrive while a batch is committed wait in the socket's queue. The default
    // queue holds only a few hundred small datagrams, and a flood overflows it during one slow
    // sync, so ask for a larger one (the system caps it at its own limit, net.core.rmem_max).
    const int queueBytes = 4 << 20;
    setsockopt(sock.get(), SOL_SOCKET, SO_RCVBUF, &queueBytes, sizeof queueBytes);

    int ends[2];
    if (pipe(ends) != 0) {
        log_line(err, std::string("cannot make a pipe: ") + std::strerror(errno));
        return 1;
    }
    const Descriptor readEnd(ends[0]), writeEnd(ends[1]);
    for (int fd : ends) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    const StopSignals signals(writeEnd.get());

    log_line(out, "listening on 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + ", book " +
                      options.book);
    if (options.observer != nullptr) options.observer->listening(ntohs(address.sin_port));

    Server server(options, *store, sock.get(), out, err);
    bool stopping = false;
    while (!stopping) {
        pollfd fds[2] = {{sock.get(), POLLIN, 0}, {readEnd.get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log_line(err, std::string("cannot wait for datagrams: ") + std::strerror(errno));
            return 1;
        }
        stopping = (fds[1].revents & POLLIN) != 0;
        // Datagrams already waiting when the stop comes are still stored.
        if (fds[0].revents & POLLIN) server.handle_batch();
    }
    log_line(out, "stopped");
    return 0;
}

}  // namespace orinsheet
