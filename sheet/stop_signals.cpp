#include "sheet/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orinsheet {

namespace {

// Write end of the living StopSignals' pipe; -1 while none lives.
volatile sig_atomic_t stopPipe = -1;

extern "C" void on_stop_signal(int) {
    const int saved = errno;
    const char byte = 1;
    if (stopPipe >= 0) {
        [[maybe_unused]] const ssize_t n = write(stopPipe, &byte, 1);
    }
    errno = saved;
}

// Non-blocking at both ends: a flood of signals must not block the handler, and the reader
// empties the pipe without waiting.
bool make_pipe(Descriptor& readEnd, Descriptor& writeEnd) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    readEnd = Descriptor(ends[0]);
    writeEnd = Descriptor(ends[1]);
    for (int fd : ends) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

}  // namespace

StopSignals::StopSignals() {
    if (!make_pipe(readEnd_, writeEnd_)) {
        error_ = std::string("cannot make a pipe: ") + std::strerror(errno);
        return;
    }
    stopPipe = writeEnd_.get();
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &oldPipe_);
    installed_ = true;
}

StopSignals::~StopSignals() {
    if (!installed_) return;
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
    stopPipe = -1;
}

bool StopSignals::signalled() {
    char bytes[16];
    bool any = false;
    while (read(readEnd_.get(), bytes, sizeof bytes) > 0) any = true;
    return any;
}

}  // namespace orinsheet
