// The link side by side with raw sockets:
// - OLKSend with messages off against a raw sendto loop of the same datagram, both to a drain
//   socket on 127.0.0.1:5000;
// - a request/reply round trip through orinsheet (ORLKRequest, the reply through the hooked
//   window's message loop) against a raw UDP ping-pong with an echo thread;
// - orinsheet's ingest: datagrams sent by OLKSend at a paced rate, and how many it stored.
//
//   orinlink_link_bench [--sheet PATH] [--work DIR] [benchmark flags]
//
// The session binds port 4999 and the drain socket, then orinsheet, port 5000: this program
// cannot run beside the tests that use those ports.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/quiet_stdout.h"
#include "orinlink/orlk.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Path of the orinsheet executable that Sheet spawns; it defaults to ORINSHEET_PROGRAM, and main
// replaces it when --sheet is given.
std::string sheetProgram = ORINSHEET_PROGRAM;
std::string workDirectory = "/tmp";

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int udp_socket(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // 4 << 20 is 4 MiB of receive buffer, so a burst of datagrams can wait in the kernel while the
    // reader catches up.
    const int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads back the port the kernel chose for a socket bound to port 0, so the ping-pong client knows
// where the echo socket listens.
int bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// True only when poll reports the one descriptor ready within the timeout; false on timeout or
// error.
bool wait_readable(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) == 1;
}

// A socket on 127.0.0.1:5000 that reads and drops everything, on a thread of its own.
class Drain {
public:
    Drain() : fd_(udp_socket(ORLK::DEFAULT_YOUR_PORT)) {}
    ~Drain() { stop(); }
    bool ok() const { return fd_ >= 0; }

    // One datagram, read before the thread starts.
    std::string take_one() {
        char buffer[2048];
        // Gives an empty string after two seconds without data, and use_drain takes that as a
        // failure.
        if (!wait_readable(fd_, 2000)) return {};
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    void start() {
        // The poll times out every 50 ms, so stop_ is checked at least that often. MSG_DONTWAIT
        // keeps recv from blocking if nothing is there after all.
        thread_ = std::thread([this] {
            char buffer[2048];
            while (!stop_) {
                if (wait_readable(fd_, 50)) ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            }
        });
    }
    // The flag is set before the join so the thread leaves its loop within one poll period.
    // Setting fd_ to -1 leaves a second call, such as the destructor's after an explicit stop,
    // with nothing to close.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// orinsheet serving on 5000 with a fresh book; its log lines are read on a thread, which sums
// the "stored N" lines.
class Sheet {
public:
    // Spawns `orinsheet serve --port 5000 --book PATH` with its standard output on a pipe and its
    // standard error discarded. It then starts the log reader and reports whether the child
    // answers a request within the polling window.
    bool start() {
        book_ = workDirectory + "/bench_book.db";
        // Deletes any book left from earlier, so every start begins empty and stored() counts only
        // this run.
        std::remove(book_.c_str());
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv = {const_cast<char*>(sheetProgram.c_str()),
                                   const_cast<char*>("serve"),
                                   const_cast<char*>("--port"),
                                   const_cast<char*>("5000"),
                                   const_cast<char*>("--book"),
                                   const_cast<char*>(book_.c_str()),
                                   nullptr};
        const int spawned =
            posix_spawn(&pid_, sheetProgram.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            return false;
        }
        log_ = out[0];
        reader_ = std::thread([this] { read_log(); });
        return wait_until_answering();
    }
    // SIGTERM and waitpid come first: the child's exit closes the pipe's last write end, which
    // ends read_log, so the join after it can return.
    ~Sheet() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (reader_.joinable()) reader_.join();
        if (log_ >= 0) ::close(log_);
        std::remove(book_.c_str());
    }
    long stored() const { return stored_.load(); }
    Clock::time_point last_store() const {
        // lastStore_ holds steady_clock ticks since its epoch, and this rebuilds the time point
        // from them. Before any store it gives the epoch itself.
        return Clock::time_point(Clock::duration(lastStore_.load()));
    }

private:
    // Splits the pipe's bytes into lines, carrying a partial last line in pending across reads.
    // Each line containing "stored " adds the number that follows it to stored_ and stamps
    // lastStore_ with the current time; for example, "... stored 128" adds 128. The loop returns
    // on end of file or a read error.
    void read_log() {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(log_, buffer, sizeof buffer);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::size_t at = line.find("stored ");
                if (at != std::string::npos) {
                    stored_ += std::atol(line.c_str() + at + 7);
                    lastStore_ = Clock::now().time_since_epoch().count();
                }
            }
        }
    }
    // Asks for A1 until an answer comes, from a socket of its own.
    bool wait_until_answering() {
        // The probe uses a socket of its own on a kernel-chosen port, so its replies never reach
        // the session's port.
        const int fd = udp_socket(0);
        const sockaddr_in sheet = loopback(ORLK::DEFAULT_YOUR_PORT);
        bool answered = false;
        // At most 100 tries with 50 ms waits, about five seconds, before start() reports failure.
        for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
            ::sendto(fd, "r@A1", 4, 0, reinterpret_cast<const sockaddr*>(&sheet), sizeof sheet);
            answered = wait_readable(fd, 50);
        }
        ::close(fd);
        return answered;
    }

    std::string book_;
    pid_t pid_ = -1;
    int log_ = -1;
    std::thread reader_;
    std::atomic<long> stored_{0};
    std::atomic<Clock::rep> lastStore_{0};
};

// What occupies port 5000 now: nothing, the drain, or orinsheet.
struct Peer {
    // use_drain and use_sheet each reset the other pointer before filling their own, so at most
    // one of them holds port 5000.
    std::unique_ptr<Drain> drain;
    std::unique_ptr<Sheet> sheet;
    std::string sendPayload;  // what OLKSend(1, 42) puts on the wire
} peer;

// The sheet must be reset first, since its destructor stops the child and frees port 5000 for the
// drain's bind. One OLKSend is captured before the drain thread starts, so raw_sendto can replay
// exactly those bytes.
bool use_drain() {
    if (peer.drain) return true;
    peer.sheet.reset();
    peer.drain = std::make_unique<Drain>();
    if (!peer.drain->ok()) return false;
    // These arguments match the benchmark loop, so the captured payload is the datagram that
    // olksend_messages_off sends.
    theSession->OLKSend(1, 42);
    peer.sendPayload = peer.drain->take_one();
    peer.drain->start();
    return !peer.sendPayload.empty();
}

// Resetting the drain closes its socket on 5000 before orinsheet tries to bind there. start()
// returns false if orinsheet never answers.
bool use_sheet() {
    if (peer.sheet) return true;
    peer.drain.reset();
    peer.sheet = std::make_unique<Sheet>();
    return peer.sheet->start();
}

void olksend_messages_off(benchmark::State& state) {
    if (!use_drain()) return state.SkipWithError("port 5000 is taken");
    for (auto _ : state) theSession->OLKSend(1, 42);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void raw_sendto(benchmark::State& state) {
    if (!use_drain()) return state.SkipWithError("port 5000 is taken");
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    fcntl(fd, F_SETFL, O_NONBLOCK);  // as the session's socket
    const sockaddr_in to = loopback(ORLK::DEFAULT_YOUR_PORT);
    // These are the bytes captured in use_drain, so both send loops put the same datagram on the
    // wire.
    const std::string& payload = peer.sendPayload;
    for (auto _ : state) {
        ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
    ::close(fd);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The window that the receive path hooks, made once.
bool hook_window() {
    // Later calls return true at once, so the window is made and ORLKServer is called at most once
    // per process.
    static bool hooked = false;
    if (hooked) return true;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrinlinkBench";
    if (RegisterClassA(&wc) == 0) return false;
    HWND window = CreateWindowA("OrinlinkBench", "bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
    if (window == nullptr) return false;
    ShowWindow(window, SW_SHOWDEFAULT);
    // Called only after the window exists, since the receive path hooks this window.
    ORLKServer();
    hooked = true;
    return true;
}

void orinsheet_round_trip(benchmark::State& state) {
    if (!use_sheet()) return state.SkipWithError("orinsheet did not start on port 5000");
    if (!hook_window()) return state.SkipWithError("no window to hook");
    QuietStdout quiet;  // the receive path prints each reply
    char cell[] = "A1";
    MSG msg;
    for (auto _ : state) {
        ORLKRequest(cell);
        // The reply reaches the session through the hooked window's message loop, so messages are
        // pumped until OLKResponse reports it. GetMessageA returning 0 or -1 leaves the inner loop
        // instead of waiting on.
        while (!theSession->OLKResponse()) {
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
            DispatchMessageA(&msg);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void raw_ping_pong(benchmark::State& state) {
    // Both sockets take kernel-chosen ports, so this benchmark needs neither 4999 nor 5000 and
    // uses neither use_drain nor use_sheet.
    const int echo = udp_socket(0);
    const int client = udp_socket(0);
    const sockaddr_in echoAddress = loopback(bound_port(echo));
    std::atomic<bool> stop{false};
    // Echoes each datagram back to its sender; the 50 ms poll lets the thread see stop soon after
    // the timed loop ends.
    std::thread echoing([&] {
        char buffer[2048];
        while (!stop) {
            if (!wait_readable(echo, 50)) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(echo, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (n > 0) {
                ::sendto(echo, buffer, static_cast<std::size_t>(n), 0,
                         reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    });
    char buffer[2048];
    // Each iteration is one full round trip, because the client's recv blocks until the echo comes
    // back.
    for (auto _ : state) {
        ::sendto(client, "r@A1", 4, 0, reinterpret_cast<const sockaddr*>(&echoAddress),
                 sizeof echoAddress);
        ::recv(client, buffer, sizeof buffer, 0);
    }
    // The thread captures this frame's locals by reference, so it must be stopped and joined
    // before the sockets close and the function returns.
    stop = true;
    echoing.join();
    ::close(echo);
    ::close(client);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// `count` datagrams s@N@i by OLKSend, spread evenly at `rate` per second (0: as fast as it
// goes), each run into a column of its own; then waits until orinsheet has stored them all or
// stores nothing more for two seconds.
void orinsheet_ingest(benchmark::State& state) {
    if (!use_sheet()) return state.SkipWithError("orinsheet did not start on port 5000");
    // Static, so every run across both argument pairs and all repetitions writes a fresh column:
    // the first run gets 2, the next 3, and so on.
    static int column = 1;
    // range(0) is the datagram count and range(1) the rate per second, taken from the Args pairs
    // in main.
    const long count = state.range(0);
    const double rate = static_cast<double>(state.range(1));
    double stored = 0, seconds = 0;
    for (auto _ : state) {
        const int number = ++column;
        const long before = peer.sheet->stored();
        const auto start = Clock::now();
        for (long i = 0; i < count; ++i) {
            // Datagram i is due i / rate seconds after start. At 100000 per second, i = 50000 goes
            // at 0.5 s and the 200000 datagrams span about 2 s.
            if (rate > 0) {
                const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(i / rate));
                while (Clock::now() < due) {
                }
            }
            theSession->OLKSend(number, static_cast<int>(i));
        }
        const auto sent = Clock::now();
        // -1 differs from any stored count, so the first pass records a change and starts the
        // two-second quiet timer.
        long last = -1;
        auto lastChange = Clock::now();
        // Ends when count datagrams have been stored since `before`, or when the total has not
        // moved for two seconds; whatever is missing then is reported as lost.
        while (peer.sheet->stored() - before < count &&
               Clock::now() - lastChange < std::chrono::seconds(2)) {
            const long now = peer.sheet->stored();
            if (now != last) {
                last = now;
                lastChange = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stored = static_cast<double>(peer.sheet->stored() - before);
        // Takes the later of the last store and the end of sending. If orinsheet stored nothing in
        // this run, last_store is an older time, and sent keeps the interval from ending before
        // sending did.
        const auto end = std::max(peer.sheet->last_store(), sent);
        seconds = std::chrono::duration<double>(end - start).count();
        // With manual time, the reported time is this interval, not the whole iteration with its
        // quiet wait.
        state.SetIterationTime(seconds);
    }
    state.counters["sent"] = static_cast<double>(count);
    state.counters["stored"] = stored;
    state.counters["lost"] = static_cast<double>(count) - stored;
    // For example, 199000 stored over 2.5 s gives 79600 per second.
    state.counters["stored_per_second"] = seconds > 0 ? stored / seconds : 0;
}

}  // namespace

// Consumes --sheet and --work together with their values; every other argument goes on to
// benchmark::Initialize.
int main(int argc, char** argv) {
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0 && i + 1 < argc) {
            sheetProgram = argv[++i];
        } else if (std::strcmp(argv[i], "--work") == 0 && i + 1 < argc) {
            workDirectory = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    {
        QuietStdout quiet;  // the banner
        char directory[] = ".";
        ORLKInit(directory);
    }
    // Set once for every benchmark that follows, including the payload capture in use_drain.
    theSession->setMessageMode(ORLK::MESSAGE_OFF);

    benchmark::RegisterBenchmark("olksend_messages_off", olksend_messages_off)->MinTime(0.5);
    benchmark::RegisterBenchmark("raw_sendto", raw_sendto)->MinTime(0.5);
    // Real time is used because each round trip waits on another thread or process, whose work
    // this thread's CPU time would not show.
    benchmark::RegisterBenchmark("raw_ping_pong", raw_ping_pong)->MinTime(0.5)->UseRealTime();
    benchmark::RegisterBenchmark("orinsheet_round_trip", orinsheet_round_trip)
        ->MinTime(0.5)
        ->UseRealTime();
    // Each pair is {count, rate}: 200000 datagrams paced at 100000 per second, then 200000 as fast
    // as possible. Each runs one iteration, three times over, timed by SetIterationTime.
    benchmark::RegisterBenchmark("orinsheet_ingest", orinsheet_ingest)
        ->Args({200000, 100000})
        ->Args({200000, 0})
        ->Iterations(1)
        ->Repetitions(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The sheet is reset first, so its destructor stops and reaps orinsheet before main returns.
    peer.sheet.reset();
    peer.drain.reset();
    return 0;
}
