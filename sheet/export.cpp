#include "sheet/export.h"

#include <iconv.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

}  // namespace

std::string to_utf8(std::string_view bytes) {
    if (is_utf8(bytes)) return std::string(bytes);
    const iconv_t raw = iconv_open("UTF-8", "CP932");
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter, keep what is UTF-8 already and mark the rest.
        std::string out;
        while (!bytes.empty()) {
            const std::size_t n = utf8_sequence(bytes);
            out += n ? std::string(bytes.substr(0, n)) : "\xef\xbf\xbd";
            bytes.remove_prefix(n ? n : 1);
        }
        return out;
    }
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

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string export_csv(Store& store, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    int row = 1, column = 1;  // where the next byte written lands
    store.for_each([&](CellRef cell, const std::string& text, bool) {
        for (; row < cell.row; ++row, column = 1) std::fputs("\r\n", file);
        for (; column < cell.column; ++column) std::fputc(',', file);
        const std::string field = csv_field(text);
        std::fwrite(field.data(), 1, field.size(), file);
    });
    // The last used row ends with a line end like every other.
    if (row > 1 || column > 1) std::fputs("\r\n", file);
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) return "cannot write " + path;
    return "";
}

std::string export_xlsx(Store& store, const std::string& path) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr) return "cannot create " + path;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    std::string problem;
    store.for_each([&](CellRef cell, const std::string& text, bool isNumber) {
        const auto row = static_cast<lxw_row_t>(cell.row - 1);
        const auto column = static_cast<lxw_col_t>(cell.column - 1);
        lxw_error error;
        if (isNumber) {
            error = worksheet_write_number(sheet, row, column, std::strtod(text.c_str(), nullptr),
                                           nullptr);
        } else {
            // libxlsxwriter takes NUL-terminated text, so a cell ends at its first NUL byte.
            const std::string utf8 = cut_to_characters(
                to_utf8(text.substr(0, std::strlen(text.c_str()))), kMaxCellCharacters);
            error = worksheet_write_string(sheet, row, column, utf8.c_str(), nullptr);
        }
        if (error != LXW_NO_ERROR && problem.empty()) {
            problem = "cannot write cell " + format_cell_name(cell) + ": " + lxw_strerror(error);
        }
    });
    const lxw_error closed = workbook_close(workbook);
    if (!problem.empty()) return problem;
    if (closed != LXW_NO_ERROR) return "cannot write " + path + ": " + lxw_strerror(closed);
    return "";
}

std::string export_sheet(Store& store, const std::string& path) {
    if (ends_with(path, ".xlsx")) return export_xlsx(store, path);
    if (ends_with(path, ".csv")) return export_csv(store, path);
    return "the file name must end in .xlsx or .csv: " + path;
}

}  // namespace orinsheet
