// orinsheet under load on 127.0.0.1: two senders put 200,000 datagrams to it, a fifth of them
// malformed, while a third socket keeps asking for a cell; halfway through the second half the
// peer is killed with SIGKILL and started again on the same book and port.
//
// What is checked:
// - every datagram that the peer's socket received (what was sent, less the drops that the
//   kernel counts for that socket in /proc/net/udp) is either stored or logged as malformed;
// - requests are answered during the flood;
// - nothing that was logged as stored before the kill is missing from the book afterwards;
// - the book holds each well-formed datagram at most once, with the value it was sent with.
// The figures are printed as one "load:" line.
//
// A second test floods the peer while another connection holds the book's write lock (5 s, or
// SHEET_LOCK_SECONDS): nothing that the socket received may be lost, requests are answered
// during the lock, and the figures are printed as one "lock:" line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sheet/store.h"
#include "tests/sheet_process.h"
#include "tests/support/book_lock_holder.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::string;

constexpr int kPerSender = 100000;    // two senders: 200,000 datagrams
constexpr int kRatePerSender = 6000;  // datagrams per second, paced so the kernel keeps up
constexpr int kMalformedEvery = 5;

// Datagram number `seq` of sender 0 (appends to column A) or sender 1 (inputs into column B,
// row seq + 1). Every fifth is malformed, in one of several ways.
string datagram(int sender, int seq, bool& wellFormed) {
    const string n = std::to_string(seq);
    wellFormed = seq % kMalformedEvery != kMalformedEvery - 1;
    if (!wellFormed) {
        switch ((seq / kMalformedEvery) % 5) {
            case 0:
                return "s@x@" + n;
            case 1:
                return "i@ZZZZ" + n + "@" + n;
            case 2:
                return "q@" + n;
            case 3:
                return "s@0@" + n;
            default:
                return "i@B" + n;  // no separator before the value
        }
    }
    return sender == 0 ? "s@1@" + n : "i@B" + std::to_string(seq + 1) + "@" + n;
}

// A UDP socket on 127.0.0.1 that sends to the peer's port.
class Socket {
public:
    explicit Socket(int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<uint16_t>(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any);
    }
    ~Socket() { close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    void send(const string& bytes) {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
    }
    std::optional<string> receive(int timeoutMs) {
        pollfd fd{fd_, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return std::nullopt;
        char buffer[2048];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0) return std::nullopt;
        return string(buffer, static_cast<std::size_t>(n));
    }

private:
    int fd_;
    sockaddr_in to_{};
};

// The kernel's count of datagrams dropped for the socket bound to 127.0.0.1:port (the last
// column of /proc/net/udp), and the bytes still queued on it.
struct SocketState {
    long drops = 0;
    long queued = 0;
    bool found = false;
};
SocketState socket_state(int port) {
    std::ifstream table("/proc/net/udp");
    string line;
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        string slot, address, remote, state, queues;
        fields >> slot >> address >> remote >> state >> queues;
        if (address != local) continue;
        SocketState result;
        result.found = true;
        result.queued = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        string last;
        while (fields >> last) {
        }
        result.drops = std::stol(last);
        return result;
    }
    return {};
}

// The system-wide count of UDP datagrams that found no socket (Udp NoPorts in /proc/net/snmp):
// for the report only, since other programs can add to it.
long no_ports() {
    std::ifstream snmp("/proc/net/snmp");
    string heading, values;
    while (std::getline(snmp, heading) && std::getline(snmp, values)) {
        if (heading.rfind("Udp:", 0) != 0) continue;
        std::istringstream names(heading), numbers(values);
        string name, number;
        while (names >> name && numbers >> number) {
            if (name == "NoPorts") return std::stol(number);
        }
    }
    return 0;
}

// Sums the peer's "stored N" lines and counts its "dropped" lines as they come.
struct Tally {
    void update(Process& p, int timeoutMs = 0) {
        const std::vector<string>& out = p.out_lines(timeoutMs);
        for (; outSeen < out.size(); ++outSeen) {
            const string& line = out[outSeen];
            if (line.rfind("orinsheet: stored ", 0) == 0) stored += std::stol(line.substr(18));
        }
        const std::vector<string>& err = p.err_lines(0);
        for (; errSeen < err.size(); ++errSeen) {
            if (err[errSeen].rfind("orinsheet: dropped ", 0) == 0) {
                ++dropped;
            } else {
                other.push_back(err[errSeen]);
            }
        }
    }
    std::size_t outSeen = 0, errSeen = 0;
    long stored = 0, dropped = 0;
    std::vector<string> other;
};

// Two paced senders over [from, to) of their numbers; `progress` counts what they have sent.
class Senders {
public:
    Senders(int port, int from, int to) {
        for (int sender = 0; sender < 2; ++sender) {
            threads_.emplace_back([this, port, from, to, sender] {
                Socket out(port);
                const Clock::time_point start = Clock::now();
                for (int seq = from; seq < to; ++seq) {
                    bool wellFormed = false;
                    out.send(datagram(sender, seq, wellFormed));
                    ++sent;
                    wellFormedSent += wellFormed ? 1 : 0;
                    const auto due = start + std::chrono::microseconds(
                                                 1000000LL * (seq - from + 1) / kRatePerSender);
                    if ((seq & 63) == 63) std::this_thread::sleep_until(due);
                }
            });
        }
    }
    ~Senders() { join(); }
    void join() {
        for (std::thread& t : threads_) {
            if (t.joinable()) t.join();
        }
    }
    std::atomic<long> sent{0}, wellFormedSent{0};

private:
    std::vector<std::thread> threads_;
};

// Asks for B1 every 20 ms and waits up to a second for each answer; an answer that comes later
// is counted when it comes, and stop() waits a few seconds for the last ones.
class Requester {
public:
    explicit Requester(int port) : socket_(port) {
        thread_ = std::thread([this] {
            while (!stop_) {
                socket_.send("r@B1");
                ++asked;
                take_answers(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Requester() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int i = 0; i < 50 && answered < asked; ++i) take_answers(100);
    }
    std::atomic<long> asked{0}, answered{0}, wrong{0};

private:
    // Takes what has come, waiting up to timeoutMs for the first answer.
    void take_answers(int timeoutMs) {
        for (std::optional<string> a = socket_.receive(timeoutMs); a; a = socket_.receive(0)) {
            ++answered;
            // B1 is empty until sender 1's first datagram is stored, then "0".
            if (*a != "" && *a != "0") ++wrong;
        }
    }
    Socket socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Pumps the peer's output until its socket's queue is empty and no line has come for half a
// second, or until the time is up.
void settle(Process& p, Tally& tally, int port) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    Clock::time_point lastChange = Clock::now();
    long seen = -1;
    while (Clock::now() < end) {
        tally.update(p, 20);
        if (tally.stored + tally.dropped != seen) {
            seen = tally.stored + tally.dropped;
            lastChange = Clock::now();
        } else if (socket_state(port).queued == 0 &&
                   Clock::now() - lastChange > std::chrono::milliseconds(500)) {
            return;
        }
    }
}

struct BookContent {
    std::vector<long> columnA;  // values down column A
    long columnB = 0;           // cells in column B
    long badB = 0;              // cells of B whose value does not match their row
    long other = 0;             // cells anywhere else
};

BookContent read_book(const string& path) {
    BookContent book;
    orinsheet::Store store(path, orinsheet::Store::Mode::ReadOnly);
    store.for_each([&](orinsheet::CellRef cell, const string& text, bool) {
        if (cell.column == 1) {
            book.columnA.push_back(std::stol(text));
        } else if (cell.column == 2) {
            ++book.columnB;
            if (std::stol(text) + 1 != cell.row) ++book.badB;
        } else {
            ++book.other;
        }
    });
    return book;
}

long total(const BookContent& b) {
    return static_cast<long>(b.columnA.size()) + b.columnB + b.other;
}

TEST(SheetLoad, FloodKillAndRestartLoseNothingStored) {
    ScratchDir dir;
    const string book = dir.file("orinsheet.db");
    std::optional<Sheet> sheet(std::in_place, dir.path);
    const int port = sheet->port;
    ASSERT_NE(port, 0);
    ASSERT_TRUE(socket_state(port).found) << "no /proc/net/udp line for the peer";

    // First half: a flood with requests in between.
    Tally first;
    long sent1 = 0, wellFormed1 = 0, drops1 = 0;
    long asked = 0, answered = 0, wrong = 0;
    {
        Requester requests(port);
        Senders senders(port, 0, kPerSender / 2);
        while (senders.sent < kPerSender) first.update(sheet->process, 5);
        senders.join();
        requests.stop();
        sent1 = senders.sent;
        wellFormed1 = senders.wellFormedSent;
        asked = requests.asked;
        answered = requests.answered;
        wrong = requests.wrong;
    }
    settle(sheet->process, first, port);
    drops1 = socket_state(port).drops;
    // What the socket took in was stored, dropped as malformed, or a request that was answered.
    EXPECT_EQ(first.stored + first.dropped + answered, sent1 + asked - drops1);
    EXPECT_EQ(first.other.size(), 0u) << first.other.front();
    EXPECT_GT(answered, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(asked - answered, drops1) << "an unanswered request must have been dropped";
    EXPECT_EQ(total(read_book(book)), first.stored);

    // Second half: killed in the middle, started again on the same port and book.
    // The same process goes on: its counts start after the lines of the first half.
    Tally beforeKill = first, afterRestart;
    beforeKill.stored = beforeKill.dropped = 0;
    long sent2 = 0, wellFormed2 = 0, drops2 = 0, drops3 = 0, whileDown = 0;
    {
        Senders senders(port, kPerSender / 2, kPerSender);
        while (senders.sent < kPerSender / 2) beforeKill.update(sheet->process, 5);
        drops2 = socket_state(port).drops - drops1;
        const long noPortsBefore = no_ports();
        sheet->process.signal(SIGKILL);
        EXPECT_EQ(sheet->process.wait_exit(), 128 + SIGKILL);
        beforeKill.update(sheet->process, 100);  // what it wrote before it died
        sheet.reset();
        sheet.emplace(dir.path, std::vector<string>{"--port", std::to_string(port)});
        ASSERT_EQ(sheet->port, port);
        whileDown = no_ports() - noPortsBefore;
        while (senders.sent < kPerSender) afterRestart.update(sheet->process, 5);
        senders.join();
        sent2 = senders.sent;
        wellFormed2 = senders.wellFormedSent;
    }
    settle(sheet->process, afterRestart, port);
    drops3 = socket_state(port).drops;
    sheet->process.signal(SIGTERM);
    EXPECT_EQ(sheet->process.wait_exit(), 0);
    afterRestart.update(sheet->process, 100);
    EXPECT_EQ(beforeKill.other.size() + afterRestart.other.size(), 0u);

    const BookContent content = read_book(book);
    const long logged = first.stored + beforeKill.stored + afterRestart.stored;
    // A batch may be committed in the instant before its "stored" line is written, so the book
    // can hold up to one batch (1024) more than was logged, never less.
    EXPECT_GE(total(content), logged) << "something logged as stored is missing";
    EXPECT_LE(total(content), logged + 1024);
    EXPECT_EQ(content.badB, 0);
    EXPECT_EQ(content.other, 0);
    // Sender 0's appends keep their order and appear once each.
    for (std::size_t i = 1; i < content.columnA.size(); ++i) {
        ASSERT_LT(content.columnA[i - 1], content.columnA[i]) << "row " << i + 1;
    }
    EXPECT_LE(total(content), wellFormed1 + wellFormed2);

    std::printf(
        "load: sent %ld (%ld well-formed) + %ld requests; first half: kernel drops %ld, stored "
        "%ld, malformed %ld, answered %ld of %ld; second half: sent %ld (%ld well-formed), "
        "kernel drops %ld before the kill and %ld after, stored %ld before the kill and %ld "
        "after, about %ld sent while no peer listened; book %ld cells, well-formed datagrams "
        "lost to the kill and restart %ld\n",
        sent1 + sent2, wellFormed1 + wellFormed2, asked, drops1, first.stored, first.dropped,
        answered, asked, sent2, wellFormed2, drops2, drops3, beforeKill.stored, afterRestart.stored,
        whileDown, total(content), wellFormed1 + wellFormed2 - total(content));
}

TEST(SheetLoad, FloodDuringALockLosesNothing) {
    const char* setting = std::getenv("SHEET_LOCK_SECONDS");
    const int seconds = setting ? std::max(1, std::atoi(setting)) : 5;
    // Both senders send throughout the lock, at their paced rate.
    const int perSender = seconds * kRatePerSender;
    ScratchDir dir;
    const string book = dir.file("orinsheet.db");
    Sheet sheet(dir.path);
    const int port = sheet.port;
    ASSERT_NE(port, 0);

    Tally tally;
    long sent = 0, wellFormed = 0, asked = 0, answered = 0, wrong = 0, answeredInLock = 0;
    long storedInLock = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point released;
    {
        BookLockHolder holder(book);
        ASSERT_TRUE(holder.held());
        Requester requests(port);
        Senders senders(port, 0, perSender);
        while (senders.sent < 2L * perSender) tally.update(sheet.process, 5);
        senders.join();
        std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
        tally.update(sheet.process, 0);
        storedInLock = tally.stored;
        answeredInLock = requests.answered;
        holder.release();
        released = Clock::now();
        requests.stop();
        sent = senders.sent;
        wellFormed = senders.wellFormedSent;
        asked = requests.asked;
        answered = requests.answered;
        wrong = requests.wrong;
    }
    settle(sheet.process, tally, port);
    const double drainSeconds =
        std::chrono::duration<double>(Clock::now() - released).count() - 0.5;  // settle's wait
    const long drops = socket_state(port).drops;
    sheet.process.signal(SIGTERM);
    EXPECT_EQ(sheet.process.wait_exit(), 0);
    tally.update(sheet.process, 100);

    // Nothing was stored during the lock, everything after it; requests were answered during it.
    EXPECT_EQ(storedInLock, 0);
    EXPECT_GT(answeredInLock, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(tally.stored + tally.dropped + answered, sent + asked - drops);
    EXPECT_LE(asked - answered, drops) << "an unanswered request must have been dropped";
    // The lines that are not drops of malformed datagrams say that the book was busy.
    for (const string& line : tally.other) {
        EXPECT_EQ(line.rfind("orinsheet: cannot store (database is locked)", 0) == 0 ||
                      line.rfind("orinsheet: still cannot store after ", 0) == 0,
                  true)
            << line;
    }
    const BookContent content = read_book(book);
    EXPECT_EQ(total(content), tally.stored);
    EXPECT_EQ(content.badB, 0);
    for (std::size_t i = 1; i < content.columnA.size(); ++i) {
        ASSERT_LT(content.columnA[i - 1], content.columnA[i]) << "row " << i + 1;
    }
    std::printf(
        "lock: %d s lock; sent %ld (%ld well-formed) + %ld requests during it; kernel drops %ld; "
        "stored during the lock %ld; requests answered during the lock %ld, in all %ld of %ld; "
        "stored %ld, malformed %ld; lost %ld; stored within %.1f s of the release\n",
        seconds, sent, wellFormed, asked, drops, storedInLock, answeredInLock, answered, asked,
        tally.stored, tally.dropped, wellFormed - tally.stored, drainSeconds);
}

}  // namespace
