// Stands in for bcc32 in the driver's tests: writes each argument it was given on a line of its
// own into the file named by ORINCC_TEST_RECORD, and ends with the status in ORINCC_TEST_EXIT.
// With ORINCC_TEST_SLEEP (POSIX) it then waits that many seconds for SIGINT or SIGTERM: a signal
// that comes is written into ORINCC_TEST_SIGNAL_RECORD, and ends it as the signal does.
#include <cstdio>
#include <cstdlib>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

const char* signalRecord = nullptr;

extern "C" void record_signal(int signal) {
    const int fd = open(signalRecord, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        char text[3];
        int length = 0;
        if (signal >= 10) text[length++] = static_cast<char>('0' + signal / 10);
        text[length++] = static_cast<char>('0' + signal % 10);
        text[length++] = '\n';
        (void)!write(fd, text, length);
        close(fd);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace
#endif

int main(int argc, char* argv[]) {
#if !defined(_WIN32)
    const char* sleep = std::getenv("ORINCC_TEST_SLEEP");
    signalRecord = std::getenv("ORINCC_TEST_SIGNAL_RECORD");
    if (sleep != nullptr && signalRecord != nullptr) {
        ::signal(SIGINT, record_signal);
        ::signal(SIGTERM, record_signal);
    }
#endif
    const char* record = std::getenv("ORINCC_TEST_RECORD");
    if (record == nullptr) return 100;
    std::FILE* file = std::fopen(record, "wb");
    if (file == nullptr) return 101;
    for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
#if !defined(_WIN32)
    if (sleep != nullptr) {
        for (int left = std::atoi(sleep); left > 0; --left) ::sleep(1);
    }
#endif
    const char* status = std::getenv("ORINCC_TEST_EXIT");
    return status != nullptr ? std::atoi(status) : 0;
}
