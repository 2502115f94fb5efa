/*
 * Converts the bytes of values to UTF-8. Pure ASCII passes through unchanged. Utf8 mode keeps
 * valid sequences and replaces each stray byte with U+FFFD, and Auto keeps text that is already
 * valid UTF-8. Every other text goes through iconv from CP932, falling back to the replacement
 * marking when no such converter opens. utf8_sequence is the one validator behind is_utf8,
 * valid_utf8 and cut_to_characters.
 */
#include "sheet/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace orinsheet {

namespace {

// Length of the UTF-8 sequence at the start of `s`, or 0 when it is not a valid one.
std::size_t utf8_sequence(std::string_view s) {
    // Callers must pass a non-empty view, because the lead byte is read without a size check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned int code;
    // Lead bytes 0xc0 and 0xc1 can only start overlong two-byte forms, so the range starts at
    // 0xc2; for example C3 A9 decodes to 0xE9, length 2.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short at the end of the text is invalid.
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // Surrogate code points and values above U+10FFFF are rejected, like overlong forms.
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

bool is_utf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = utf8_sequence(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// The valid UTF-8 sequences kept, every other byte marked with U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const std::size_t n = utf8_sequence(bytes);
        out += n ? std::string(bytes.substr(0, n)) : "\xef\xbf\xbd";
        // An invalid byte consumes only itself, so the next byte is checked again as a possible
        // lead.
        bytes.remove_prefix(n ? n : 1);
    }
    return out;
}

}  // namespace

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx); "aé" is 3 bytes and 2
    // characters.
    for (unsigned char c : utf8) count += (c & 0xc0) != 0x80 ? 1 : 0;
    return count;
}

// Steps one whole sequence at a time, so the cut never splits a character of valid UTF-8.
std::string cut_to_characters(const std::string& utf8, std::size_t characters) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < utf8.size() && count < characters; ++count) {
        i += utf8_sequence(std::string_view(utf8).substr(i));
    }
    return utf8.substr(0, i);
}

std::optional<TextEncoding> parse_encoding(std::string_view name) {
    if (name == "auto") return TextEncoding::Auto;
    if (name == "shift-jis") return TextEncoding::ShiftJis;
    if (name == "utf-8") return TextEncoding::Utf8;
    return std::nullopt;
}

std::string to_utf8(std::string_view bytes, TextEncoding encoding) {
    // ASCII reads the same in every encoding, and most values are ASCII.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(bytes);
    }
    if (encoding == TextEncoding::Utf8) return valid_utf8(bytes);
    if (encoding == TextEncoding::Auto && is_utf8(bytes)) return std::string(bytes);
    // Reached for ShiftJis, and for Auto text that is not valid UTF-8.
    const iconv_t raw = iconv_open("UTF-8", "CP932");
    // Without a converter, keep what is UTF-8 already and mark the rest.
    if (raw == reinterpret_cast<iconv_t>(-1)) return valid_utf8(bytes);
    const std::unique_ptr<void, IconvCloser> cd(raw);
    std::string in(bytes), out;
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char buffer[256];
    // The output comes in chunks of 256 bytes; E2BIG only means the chunk is full, so the loop
    // appends it and continues.
    while (fromLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t rc = iconv(raw, &from, &fromLeft, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: an undecodable byte, or half a character at the end.
            out += "\xef\xbf\xbd";
            // Skips the offending byte and resets the conversion state, so the next byte is read
            // as a fresh character.
            ++from;
            --fromLeft;
            iconv(raw, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace orinsheet
