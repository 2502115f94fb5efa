/*
 * Turns bytes and counts into log text: log_line prefixes each line and flushes it, printable
 * escapes and caps arbitrary bytes, and datagrams picks singular or plural.
 */
#include "sheet/log_line.h"

namespace orinsheet {

void log_line(std::FILE* stream, const std::string& line) {
    std::fprintf(stream, "orinsheet: %s\n", line.c_str());
    std::fflush(stream);
}

std::string printable(std::string_view bytes, std::size_t limit) {
    std::string out;
    const std::size_t shown = bytes.size() > limit ? limit : bytes.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped too, so a literal \x in the bytes cannot pass for an escape.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    if (shown < bytes.size()) out += "...";
    return out;
}

std::string datagrams(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " datagram" : " datagrams");
}

}  // namespace orinsheet
