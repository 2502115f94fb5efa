// Small helpers that write the page's JSON by hand: texts are UTF-8 already.
#ifndef ORINSHEET_JSON_TEXT_H
#define ORINSHEET_JSON_TEXT_H

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace orinsheet {

// A JSON string with its quotes; `utf8` must be valid UTF-8.
inline void json_string(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

inline std::string json_string(std::string_view utf8) {
    std::string out;
    json_string(out, utf8);
    return out;
}

// The shortest text that reads back as the same double; the value must be finite.
inline void json_number(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

inline void json_integer(std::string& out, long long value) { out += std::to_string(value); }

}  // namespace orinsheet

#endif
