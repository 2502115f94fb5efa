#include "sheet/export.h"

#include <iconv.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "sheet/formula_load.h"
#include "tools/files/replacing_file.h"

namespace orinsheet {

namespace {

// Excel keeps at most this many characters in a cell.
constexpr std::size_t kMaxCellCharacters = 32767;

bool ends_with(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char c = text[text.size() - ending.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

// Length of the UTF-8 sequence at the start of `s`, or 0 when it is not a valid one.
std::size_t utf8_sequence(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned int code;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3f);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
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

std::size_t count_characters(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) count += (c & 0xc0) != 0x80 ? 1 : 0;
    return count;
}

std::string cut_to_characters(const std::string& utf8, std::size_t characters) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < utf8.size() && count < characters; ++count) {
        i += utf8_sequence(std::string_view(utf8).substr(i));
    }
    return utf8.substr(0, i);
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// A formula with its computed value; both are the sender's bytes, made UTF-8.
lxw_error write_formula(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
                        const std::string& text, const FormulaResult& result) {
    const std::string formula = to_utf8(text);
    if (result.kind == FormulaResult::Kind::Number) {
        return worksheet_write_formula_num(sheet, row, column, formula.c_str(), nullptr,
                                           result.number);
    }
    return worksheet_write_formula_str(sheet, row, column, formula.c_str(), nullptr,
                                       to_utf8(result.text).c_str());
}

}  // namespace

bool parse_encoding(std::string_view name, TextEncoding& encoding) {
    if (name == "auto") {
        encoding = TextEncoding::Auto;
    } else if (name == "shift-jis") {
        encoding = TextEncoding::ShiftJis;
    } else if (name == "utf-8") {
        encoding = TextEncoding::Utf8;
    } else {
        return false;
    }
    return true;
}

namespace {

// The valid UTF-8 sequences kept, every other byte marked with U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const std::size_t n = utf8_sequence(bytes);
        out += n ? std::string(bytes.substr(0, n)) : "\xef\xbf\xbd";
        bytes.remove_prefix(n ? n : 1);
    }
    return out;
}

}  // namespace

std::string to_utf8(std::string_view bytes, TextEncoding encoding) {
    // ASCII reads the same in every encoding, and most values are ASCII.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(bytes);
    }
    if (encoding == TextEncoding::Utf8) return valid_utf8(bytes);
    if (encoding == TextEncoding::Auto && is_utf8(bytes)) return std::string(bytes);
    const iconv_t raw = iconv_open("UTF-8", "CP932");
    // Without a converter, keep what is UTF-8 already and mark the rest.
    if (raw == reinterpret_cast<iconv_t>(-1)) return valid_utf8(bytes);
    const std::unique_ptr<void, IconvCloser> cd(raw);
    std::string in(bytes), out;
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char buffer[256];
    while (fromLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t rc = iconv(raw, &from, &fromLeft, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: an undecodable byte, or half a character at the end.
            out += "\xef\xbf\xbd";
            ++from;
            --fromLeft;
            iconv(raw, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

namespace {

// What an importer may drop before it looks for a formula: control bytes and blanks (a NUL, a
// tab, spaces where it trims them) and UTF-8 byte order marks.
std::string_view without_lead(std::string_view text) {
    static constexpr std::string_view bom = "\xef\xbb\xbf";
    for (;;) {
        if (!text.empty() && static_cast<unsigned char>(text[0]) <= 0x20) {
            text.remove_prefix(1);
        } else if (text.substr(0, bom.size()) == bom) {
            text.remove_prefix(bom.size());
        } else {
            return text;
        }
    }
}

bool starts_with_sign(std::string_view text) {
    if (text.empty()) return false;
    if (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@') return true;
    // The full-width forms: U+FF1D =, U+FF0B +, U+FF0D -, U+FF20 @.
    for (std::string_view wide : {"\xef\xbc\x9d", "\xef\xbc\x8b", "\xef\xbc\x8d", "\xef\xbc\xa0"}) {
        if (text.substr(0, wide.size()) == wide) return true;
    }
    return false;
}

}  // namespace

bool looks_like_formula(std::string_view text) {
    if (text.empty()) return false;
    const bool first = starts_with_sign(text.substr(0, 1)) || text[0] == '\t' || text[0] == '\r';
    if (first && !is_number_text(text)) return true;
    const std::string_view rest = without_lead(text);
    return starts_with_sign(rest) && !is_number_text(rest);
}

std::string csv_field(std::string_view text, bool raw) {
    std::string value = !raw && looks_like_formula(text) ? "'" : "";
    value += text;
    // Tabs and semicolons too: an importer that splits on them keeps a quoted field whole.
    if (value.find_first_of(",\"\r\n\t;") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

XlsxNumber xlsx_number(std::string_view text) {
    XlsxNumber result;
    result.value = std::strtod(std::string(text).c_str(), nullptr);
    // The text's parts: sign, integer digits, point, fraction digits, exponent.
    std::size_t i = 0;
    const char sign = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? text[i++] : 0;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::string_view intDigits = text.substr(intStart, i - intStart);
    const bool point = i < text.size() && text[i] == '.';
    if (point) ++i;
    const std::size_t fracStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::string_view fracDigits = text.substr(fracStart, i - fracStart);
    const char exponentLetter = i < text.size() ? text[i++] : 0;
    const char exponentSign =
        (i < text.size() && (text[i] == '+' || text[i] == '-')) ? text[i++] : 0;
    const std::string_view exponentDigits = text.substr(i);

    // Excel keeps 15 significant digits and numbers of magnitude 1e-307 to 1e308; a text
    // beyond that names a number that no cell holds, so it stays text.
    std::string digits = std::string(intDigits) + std::string(fracDigits);
    const std::size_t first = digits.find_first_not_of('0');
    const std::size_t significant =
        first == std::string::npos ? 0 : digits.find_last_not_of('0') - first + 1;
    const double magnitude = std::fabs(result.value);
    if (significant > 15 || (significant > 0 && (magnitude < 1e-307 || magnitude >= 1e308))) {
        result.kind = XlsxNumber::Kind::Text;
        return result;
    }

    // A sign in a format is shown as written; the minus of a negative number is Excel's own.
    std::string format;
    if (sign == '+') format = "\\+";
    if (sign == '-' && result.value == 0) {
        format = "\\-";
        result.value = 0;  // -0 shows as 0 in Excel; the format shows the minus
    }
    if (exponentLetter == 0) {
        format += intDigits.empty() ? std::string("#") : std::string(intDigits.size(), '0');
    } else {
        // A scientific format shows one digit before the point, not zero (1.5e3, not 15e2):
        // other texts keep their value in the General format.
        if (intDigits.size() != 1 || intDigits[0] == '0') return result;
        // "E-" shows the exponent's minus only; "E+" shows its sign always.
        const long exponent = std::strtol(std::string(exponentDigits).c_str(), nullptr, 10);
        if (exponentSign == '-' && exponent == 0) return result;
        format += "0";
    }
    // A point without digits after it is a literal: a decimal point with no decimal places
    // is not shown by every spreadsheet.
    if (point) format += fracDigits.empty() ? "\\." : "." + std::string(fracDigits.size(), '0');
    if (exponentLetter != 0) {
        format += exponentLetter;
        format += exponentSign == '+' ? '+' : '-';
        format += std::string(exponentDigits.size(), '0');
    }
    // Excel shows at most 30 decimals and takes formats of up to 255 characters.
    if (fracDigits.size() > 30 || format.size() > 255) return result;
    result.kind = XlsxNumber::Kind::Formatted;
    result.format = format;
    return result;
}

std::string export_csv(Store& store, const std::string& path, const ExportOptions& options) {
    // Formulas are written as their computed values, except in the raw form.
    FormulaBook formulas;
    if (!options.raw) {
        if (std::string problem = load_formulas(store, formulas, true); !problem.empty()) {
            return problem;
        }
    }
    orinfiles::ReplacingFile target(path);
    if (!target.error().empty()) return target.error();
    if (options.temporary) options.temporary(target.temporary());
    std::FILE* file = std::fopen(target.temporary().c_str(), "wb");
    if (file == nullptr) {
        const std::string problem = "cannot write " + path + ": " + std::strerror(errno);
        if (options.temporary) options.temporary("");
        return problem;
    }
    int row = 1, column = 1;  // where the next byte written lands
    store.for_each([&](CellRef cell, const std::string& text, bool) {
        for (; row < cell.row; ++row, column = 1) std::fputs("\r\n", file);
        for (; column < cell.column; ++column) std::fputc(',', file);
        const std::string field =
            options.raw ? csv_field(text, true)
                        : csv_field(to_utf8(formulas.is_formula(cell) ? formulas.value(cell) : text,
                                            options.encoding));
        std::fwrite(field.data(), 1, field.size(), file);
    });
    // The last used row ends with a line end like every other.
    if (row > 1 || column > 1) std::fputs("\r\n", file);
    const bool failed = std::ferror(file) != 0;
    const int why = errno;
    std::string problem;
    if (std::fclose(file) != 0 || failed) {
        problem = "cannot write " + path + ": " + std::strerror(failed ? why : errno);
    } else {
        problem = target.commit();
    }
    if (options.temporary) options.temporary("");
    return problem;
}

// Constant memory: each row goes to a temporary file as soon as the next one starts, and texts
// are written in their cells rather than gathered in a shared table, so an export takes the
// same few megabytes whatever the book holds. Rows come in order (Store::for_each).
namespace {

lxw_workbook* new_workbook(const std::string& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    return workbook_new_opt(path.c_str(), &options);
}

}  // namespace

std::string export_xlsx(Store& store, const std::string& path, const ExportOptions& options,
                        std::vector<std::string>* warnings) {
    // Formulas are written with their computed values, so that a spreadsheet shows both.
    FormulaBook formulas;
    if (std::string problem = load_formulas(store, formulas, true); !problem.empty()) {
        return problem;
    }
    orinfiles::ReplacingFile target(path);
    if (!target.error().empty()) return target.error();
    if (options.temporary) options.temporary(target.temporary());
    const auto done = [&](std::string problem) {
        if (options.temporary) options.temporary("");
        return problem;
    };
    lxw_workbook* workbook = new_workbook(target.temporary());
    if (workbook == nullptr) return done("cannot create " + path);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    // One format per distinct format text; past a few thousand (only a hostile book has so
    // many), numbers keep the General format.
    std::map<std::string, lxw_format*> formats;
    constexpr std::size_t kMaxFormats = 4000;
    const auto warn = [&](CellRef cell, const std::string& what) {
        if (warnings) warnings->push_back(format_cell_name(cell) + ": " + what);
    };
    std::string problem;
    store.for_each([&](CellRef cell, const std::string& text, bool isNumber) {
        const auto row = static_cast<lxw_row_t>(cell.row - 1);
        const auto column = static_cast<lxw_col_t>(cell.column - 1);
        const XlsxNumber number = isNumber ? xlsx_number(text) : XlsxNumber{};
        lxw_error error;
        if (formulas.is_formula(cell) && text.find('\0') == std::string::npos) {
            error = write_formula(sheet, row, column, text, formulas.result(cell));
        } else if (isNumber && number.kind != XlsxNumber::Kind::Text) {
            lxw_format* format = nullptr;
            if (number.kind == XlsxNumber::Kind::Formatted) {
                const auto found = formats.find(number.format);
                if (found != formats.end()) {
                    format = found->second;
                } else if (formats.size() < kMaxFormats) {
                    format = workbook_add_format(workbook);
                    format_set_num_format(format, number.format.c_str());
                    formats.emplace(number.format, format);
                }
            }
            error = worksheet_write_number(sheet, row, column, number.value, format);
        } else {
            // libxlsxwriter takes NUL-terminated text, so a cell ends at its first NUL byte.
            const std::size_t nul = text.find('\0');
            if (nul != std::string::npos) {
                warn(cell, "the value holds a NUL byte at byte " + std::to_string(nul + 1) +
                               " of " + std::to_string(text.size()) +
                               "; the .xlsx cell ends before it");
            }
            const std::string utf8 =
                to_utf8(std::string_view(text).substr(0, nul), options.encoding);
            const std::size_t characters = count_characters(utf8);
            if (characters > kMaxCellCharacters) {
                warn(cell, "the value has " + std::to_string(characters) +
                               " characters; an .xlsx cell holds " +
                               std::to_string(kMaxCellCharacters) + ", so it was cut");
            }
            error = worksheet_write_string(
                sheet, row, column, cut_to_characters(utf8, kMaxCellCharacters).c_str(), nullptr);
        }
        if (error != LXW_NO_ERROR && problem.empty()) {
            problem = "cannot write cell " + format_cell_name(cell) + ": " + lxw_strerror(error);
        }
    });
    const lxw_error closed = workbook_close(workbook);
    if (!problem.empty()) return done(problem);
    if (closed != LXW_NO_ERROR) return done("cannot write " + path + ": " + lxw_strerror(closed));
    return done(target.commit());
}

std::string export_sheet(Store& store, const std::string& path, const ExportOptions& options,
                         std::vector<std::string>* warnings) {
    if (ends_with(path, ".xlsx")) return export_xlsx(store, path, options, warnings);
    if (ends_with(path, ".csv")) return export_csv(store, path, options);
    return "the file name must end in .xlsx or .csv: " + path;
}

}  // namespace orinsheet
