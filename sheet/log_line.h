// orinsheet's log: one line at a time, and the sender's bytes made fit for a line.
#ifndef ORINSHEET_LOG_LINE_H
#define ORINSHEET_LOG_LINE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace orinsheet {

// Writes "orinsheet: LINE" and flushes, so that a reader of a pipe sees each line as it happens.
void log_line(std::FILE* stream, const std::string& line);

// The bytes in a form fit for a log line: printable ASCII as is, everything else as \xNN, and
// at most `limit` bytes of the text followed by "..." when it is longer.
std::string printable(std::string_view bytes, std::size_t limit = 80);

// "1 datagram", "2 datagrams".
std::string datagrams(std::size_t n);

}  // namespace orinsheet

#endif
