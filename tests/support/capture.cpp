/*
 * Redirects file descriptor 1 to a temporary file from construction until finish, then reads the
 * file back. The destructor calls finish, so leaving the scope always restores stdout.
 */
#include "tests/support/capture.h"

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#else
#include <unistd.h>
#endif

StdoutCapture::StdoutCapture() {
    // Flushed first, so output still buffered from before isn't caught in the capture.
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(fileno(stdout));
    dup2(fileno(file_), fileno(stdout));
}

StdoutCapture::~StdoutCapture() { finish(); }

std::string StdoutCapture::finish() {
    // Later calls give the text saved by the first one.
    if (file_ == nullptr) return text_;
    // Stdio's buffered writes have to reach the temporary file before descriptor 1 is restored.
    std::fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A trailing newline adds no empty element: "a\nb\n" gives {"a", "b"}.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
