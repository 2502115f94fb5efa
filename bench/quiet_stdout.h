// Standard output to /dev/null while one of these lives: the session's banner, each load's
// announcement and the receive path's "buf=" lines would otherwise fill the benchmark's report.
#ifndef ORINLINK_BENCH_QUIET_STDOUT_H
#define ORINLINK_BENCH_QUIET_STDOUT_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

#endif
