/*
 * Runs a program with its standard output and error on non-blocking pipes and splits what arrives
 * into lines that tests can wait on. pump is the only reader: wait_line, out_lines, err_lines and
 * wait_exit call it to move bytes into each Stream's lines, and each Stream's seen index remembers
 * how far wait_out or wait_err has already looked. Once wait_exit has reaped the child and set
 * status_, signal and the destructor leave the pid alone. Sheet starts the server this way and
 * reads its port, and ScratchDir makes and removes a temporary directory.
 */
#include "tests/sheet_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero, because a negative timeout would make poll wait forever.
int remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::string& directory) {
    int outPipe[2], errPipe[2];
    // On failure pid_ and both fds stay -1, so pump returns false at once and the destructor does
    // nothing.
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]), close(outPipe[1]), close(errPipe[0]), close(errPipe[1]);
        // 126 and 127 come back from wait_exit as ordinary exit statuses.
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv takes args[0] as a path and does not search PATH.
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent drops the write ends so that read returns 0 once the child's side closes;
    // otherwise pump would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    out_.fd = outPipe[0];
    err_.fd = errPipe[0];
    // Reads after poll then never block, even on a spurious wakeup.
    for (int fd : {out_.fd, err_.fd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

Process::~Process() {
    // status_ still -1 means not reaped, so the child is killed and waited for rather than left
    // behind.
    if (pid_ > 0 && status_ == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_.fd >= 0) close(out_.fd);
    if (err_.fd >= 0) close(err_.fd);
}

bool Process::pump(int timeoutMs) {
    pollfd fds[2] = {{out_.fd, POLLIN, 0}, {err_.fd, POLLIN, 0}};
    if (out_.fd < 0 && err_.fd < 0) return false;
    // A timeout or poll error still counts as open; a closed stream's fd is -1, which poll skips.
    if (poll(fds, 2, timeoutMs) <= 0) return true;
    Stream* streams[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        Stream& s = *streams[i];
        if (s.fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(s.fd, buffer, sizeof buffer);
        if (n == 0) {
            close(s.fd);
            s.fd = -1;
            continue;
        }
        // Errors such as EAGAIN are ignored; the stream stays open.
        if (n < 0) continue;
        s.pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        // A trailing piece without a newline waits in pending and is never turned into a line on
        // its own.
        while ((end = s.pending.find('\n')) != std::string::npos) {
            s.lines.push_back(s.pending.substr(0, end));
            s.pending.erase(0, end + 1);
        }
    }
    return true;
}

std::optional<std::string> Process::wait_line(Stream& s, const std::string& part, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (; s.seen < s.lines.size(); ++s.seen) {
            // seen moves past every line looked at, matched or not, so the next wait starts after
            // this one.
            if (s.lines[s.seen].find(part) != std::string::npos) return s.lines[s.seen++];
        }
        if (remaining(deadline) == 0 || !pump(remaining(deadline))) {
            if (s.seen < s.lines.size()) continue;
            return std::nullopt;
        }
    }
}

std::optional<std::string> Process::wait_out(const std::string& part, int timeoutMs) {
    return wait_line(out_, part, timeoutMs);
}

std::optional<std::string> Process::wait_err(const std::string& part, int timeoutMs) {
    return wait_line(err_, part, timeoutMs);
}

const std::vector<std::string>& Process::out_lines(int timeoutMs) {
    pump(timeoutMs);
    return out_.lines;
}

const std::vector<std::string>& Process::err_lines(int timeoutMs) {
    pump(timeoutMs);
    return err_.lines;
}

void Process::signal(int number) {
    if (pid_ > 0 && status_ == -1) kill(pid_, number);
}

int Process::wait_exit(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (status_ == -1) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // A program ended by SIGTERM (15) gives 128 + 15 = 143.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        // status_ stays -1, so a later call or the destructor still handles the child.
        if (remaining(deadline) == 0) return -1;
        // Keep the pipes drained so that a chatty program never blocks on a full pipe.
        pump(10);
    }
    // The pipes close once the program is gone; a bounded number of reads collects the rest.
    for (int i = 0; i < 1000 && (out_.fd >= 0 || err_.fd >= 0); ++i) pump(100);
    return status_;
}

Sheet::Sheet(const std::string& directory, const std::vector<std::string>& extra)
    : process(
          [&] {
              // Port 0 lets the server choose a free port.
              std::vector<std::string> argv = {ORINSHEET_PROGRAM, "serve", "--port", "0"};
              argv.insert(argv.end(), extra.begin(), extra.end());
              // No page unless a test asks for one: the page's port is fixed, these tests run
              // side by side.
              if (std::find(extra.begin(), extra.end(), "--http") == extra.end()) {
                  argv.insert(argv.end(), {"--http", "0"});
              }
              return argv;
          }(),
          directory) {
    const std::optional<std::string> line = process.wait_out("listening on 127.0.0.1:");
    if (line) port = std::atoi(line->c_str() + line->find("127.0.0.1:") + 10);
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orinsheet-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure path stays empty and nothing is removed later.
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of a destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}
