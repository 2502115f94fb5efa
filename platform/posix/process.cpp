#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

extern char** environ;

namespace orlk::os {

namespace {

constexpr int kPassedOn[] = {SIGINT, SIGTERM};

volatile sig_atomic_t runningChild = 0;
volatile sig_atomic_t caughtSignal = 0;

extern "C" void pass_on(int signal) {
    caughtSignal = signal;
    const pid_t child = runningChild;
    if (child > 0) kill(child, signal);
}

// The dispositions of SIGINT and SIGTERM while a program runs: passed on, unless this process
// ignores the signal (a background job), which the program then inherits.
class PassOnSignals {
public:
    PassOnSignals() {
        caughtSignal = 0;
        sigemptyset(&blocked_);
        sigemptyset(&handled_);
        struct sigaction action {};
        action.sa_handler = pass_on;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kPassedOn); ++i) {
            sigaddset(&blocked_, kPassedOn[i]);
            sigaction(kPassedOn[i], nullptr, &saved_[i]);
            if (saved_[i].sa_handler == SIG_IGN) continue;
            sigaddset(&handled_, kPassedOn[i]);
            sigaction(kPassedOn[i], &action, nullptr);
        }
        // Until the program's id is known a signal waits, and is passed on once it is.
        sigprocmask(SIG_BLOCK, &blocked_, &mask_);
    }
    ~PassOnSignals() { finish(); }
    PassOnSignals(const PassOnSignals&) = delete;
    PassOnSignals& operator=(const PassOnSignals&) = delete;

    // The program starts with this process's signal mask, and with the default action for the
    // signals that are handled here.
    void prepare(posix_spawnattr_t& attributes) {
        posix_spawnattr_setsigmask(&attributes, &mask_);
        posix_spawnattr_setsigdefault(&attributes, &handled_);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    void started(pid_t child) {
        runningChild = child;
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }

    // Puts the dispositions and the mask back, once, and gives the signal that was passed on
    // (0 for none). A signal that comes after this meets the process's own disposition.
    int finish() {
        if (finished_) return 0;
        finished_ = true;
        sigprocmask(SIG_BLOCK, &blocked_, nullptr);
        runningChild = 0;
        for (std::size_t i = 0; i < std::size(kPassedOn); ++i) {
            sigaction(kPassedOn[i], &saved_[i], nullptr);
        }
        const int caught = caughtSignal;
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
        return caught;
    }

private:
    sigset_t blocked_;
    sigset_t handled_;
    sigset_t mask_;
    struct sigaction saved_[std::size(kPassedOn)];
    bool finished_ = false;
};

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv) {
    ProgramRun run;
    if (argv.empty()) return run;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);

    PassOnSignals signals;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    signals.prepare(attributes);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        run.outcome =
            error == ENOENT ? ProgramRun::Outcome::NotFound : ProgramRun::Outcome::NotStarted;
        run.interruption = signals.finish();
        run.interrupted = run.interruption != 0;
        return run;
    }
    signals.started(pid);

    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
    }
    if (waited == pid && WIFEXITED(status)) {
        run.outcome = ProgramRun::Outcome::Exited;
        run.status = WEXITSTATUS(status);
    } else if (waited == pid && WIFSIGNALED(status)) {
        run.outcome = ProgramRun::Outcome::Killed;
        run.status = WTERMSIG(status);
    }
    run.interruption = signals.finish();
    run.interrupted = run.interruption != 0;
    return run;
}

void end_by_interruption(int interruption) {
    std::signal(interruption, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, interruption);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(interruption);
    _exit(128 + interruption);  // the signal is caught or blocked elsewhere after all
}

}  // namespace orlk::os
