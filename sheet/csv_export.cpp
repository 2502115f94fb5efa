#include "sheet/csv_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sheet/formula_load.h"
#include "tools/files/replacing_file.h"

namespace orinsheet {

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

}  // namespace orinsheet
