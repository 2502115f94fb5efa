// orinsheet's socket has a reader of its own: while the server's thread does not come back to
// the socket (here its observer holds it, as a slow commit or a busy machine would), a flood
// still goes into memory, and every datagram is stored and answered in arrival order after.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "sheet/server.h"
#include "tests/sheet_process.h"

namespace {

using namespace std::chrono_literals;

// Holds the server's thread in its first report until released.
class StallingObserver : public orinsheet::ServeObserver {
public:
    void listening(int port) override { port_.set_value(port); }
    void batch(orinsheet::BatchReport&& report) override {
        std::unique_lock<std::mutex> lock(mutex_);
        overflowed_ += report.overflowed;
        if (!stalled_ && report.datagrams > 0) {
            stalled_ = true;
            stalling_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            stalling_ = false;
        }
    }
    int port() {
        seen_ = port_.get_future().get();
        return seen_;
    }
    int port_seen() const { return seen_; }
    void wait_stalling() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stalling_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::size_t overflowed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return overflowed_;
    }

private:
    std::promise<int> port_;
    int seen_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stalled_ = false, stalling_ = false, released_ = false;
    std::size_t overflowed_ = 0;
};

class Client {
public:
    explicit Client(int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Client() { close(fd_); }
    void send(const std::string& bytes) {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    }
    std::string ask(const std::string& cell) {
        send("r@" + cell);
        return reply();
    }
    std::string reply() {
        pollfd fd{fd_, POLLIN, 0};
        if (poll(&fd, 1, 60000) <= 0) return "(no answer)";
        char buffer[2048];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n < 0 ? "(no answer)" : std::string(buffer, static_cast<std::size_t>(n));
    }

private:
    int fd_;
    sockaddr_in to_{};
};

TEST(SheetReader, AFloodWhileTheServerIsHeldIsKeptWholeAndInOrder) {
    ScratchDir dir;
    StallingObserver observer;
    orinsheet::ServeOptions options;
    options.book = dir.file("book.db");
    options.port = 0;
    options.observer = &observer;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::future<int> served =
        std::async(std::launch::async, [&] { return orinsheet::serve(options, out, err); });
    Client client(observer.port());

    client.send("s@1@first");
    observer.wait_stalling();
    // 50,000 datagrams at about 100,000 a second (far more than the kernel's queue holds),
    // a request among them, while the server's thread is held.
    constexpr int kFlood = 50000;
    for (int i = 1; i <= kFlood; ++i) {
        client.send("s@1@" + std::to_string(i));
        if (i == kFlood / 2) client.send("r@B1");
        if (i % 1000 == 0) std::this_thread::sleep_for(10ms);
    }
    client.send("i@B1@after the request");
    observer.release();
    // Each request is answered from everything that came before it, in arrival order.
    EXPECT_EQ(client.reply(), "");  // B1, asked in the middle of the flood
    EXPECT_EQ(client.ask("A" + std::to_string(kFlood + 1)), std::to_string(kFlood));
    EXPECT_EQ(client.ask("A2"), "1");
    EXPECT_EQ(client.ask("B1"), "after the request");
    EXPECT_EQ(observer.overflowed(), 0u);

    // A stop during a flood that goes on: what came before it is taken, the rest not waited for.
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        Client sender(observer.port_seen());
        for (int i = 0; flooding; ++i) sender.send("s@3@" + std::to_string(i));
    });
    std::this_thread::sleep_for(100ms);
    kill(getpid(), SIGTERM);
    EXPECT_EQ(served.get(), 0);
    flooding = false;
    flood.join();
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
