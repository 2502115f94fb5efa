// Captures what the process writes to standard output (C stdio and iostreams alike) by
// pointing file descriptor 1 at a temporary file.
#ifndef ORINLINK_TESTS_CAPTURE_H
#define ORINLINK_TESTS_CAPTURE_H

#include <cstdio>
#include <string>
#include <vector>

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Stops capturing (once) and gives everything written since the start.
    std::string finish();

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

// Splits on '\n'; the text after the last newline, if any, is the last element.
std::vector<std::string> split_lines(const std::string& text);

#endif
