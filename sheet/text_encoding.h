// How the bytes of values are read: senders write code page 932 or UTF-8, and the page, .xlsx
// and .csv want UTF-8.
#ifndef ORINSHEET_TEXT_ENCODING_H
#define ORINSHEET_TEXT_ENCODING_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orinsheet {

// How the bytes that senders put in values are read, for the page, .xlsx and .csv (replies
// give every sender the bytes as they were written). Auto: a value that is valid UTF-8 is
// UTF-8, any other is code page 932 (Shift-JIS, the library's own encoding on Windows); some
// Shift-JIS texts are valid UTF-8 too (half-width katakana pairs such as "ﾊｲ", CA B2, read as
// "ʲ"), so a server whose senders all use one encoding is told which.
enum class TextEncoding { Auto, ShiftJis, Utf8 };
// "auto", "shift-jis" or "utf-8"; nothing for any other name.
std::optional<TextEncoding> parse_encoding(std::string_view name);

// A value's text in UTF-8, read as `encoding` says; bytes that are not in that encoding become
// U+FFFD each.
std::string to_utf8(std::string_view bytes, TextEncoding encoding = TextEncoding::Auto);

// The characters of a UTF-8 text, and the text cut after at most `characters` of them.
std::size_t count_characters(std::string_view utf8);
std::string cut_to_characters(const std::string& utf8, std::size_t characters);

}  // namespace orinsheet

#endif
