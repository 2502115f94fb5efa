#include "tests/support/child.h"

#include <cstdio>

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#else
#include <sys/wait.h>
#endif

ChildResult run_child(const std::string& commandLine) {
    ChildResult result;
#if defined(_WIN32)
    // Text mode: the child's "\r\n" line ends (its stdout is in text mode) are read as "\n".
    std::FILE* pipe = popen(commandLine.c_str(), "rt");
#else
    std::FILE* pipe = popen(("LC_ALL=C " + commandLine).c_str(), "r");
#endif
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int raw = pclose(pipe);
#if defined(_WIN32)
    result.status = raw;
#else
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return result;
}
