#include "sheet/xlsx_export.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "sheet/formula_load.h"
#include "sheet/number_text.h"
#include "sheet/text_encoding.h"
#include "tools/files/replacing_file.h"

namespace orinsheet {

namespace {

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

namespace {

// Excel keeps 15 significant digits and numbers of magnitude 1e-307 to 1e308; a text beyond
// that names a number that no cell holds, so it stays text.
bool fits_a_cell(const NumberParts& parts, double value) {
    const std::string digits = std::string(parts.integer) + std::string(parts.fraction);
    const std::size_t first = digits.find_first_not_of('0');
    const std::size_t significant =
        first == std::string::npos ? 0 : digits.find_last_not_of('0') - first + 1;
    const double magnitude = std::fabs(value);
    return significant <= 15 && (significant == 0 || (magnitude >= 1e-307 && magnitude < 1e308));
}

// The number format that shows the text as received, or nothing when no format can (the number
// keeps the General format then). `value` loses the sign of a -0.
std::optional<std::string> shown_as_received(const NumberParts& parts, double& value) {
    // A sign in a format is shown as written; the minus of a negative number is Excel's own.
    std::string format;
    if (parts.sign == '+') format = "\\+";
    if (parts.sign == '-' && value == 0) {
        format = "\\-";
        value = 0;  // -0 shows as 0 in Excel; the format shows the minus
    }
    if (parts.exponentLetter == 0) {
        format += parts.integer.empty() ? std::string("#") : std::string(parts.integer.size(), '0');
    } else {
        // A scientific format shows one digit before the point, not zero (1.5e3, not 15e2):
        // other texts keep their value in the General format.
        if (parts.integer.size() != 1 || parts.integer[0] == '0') return std::nullopt;
        // "E-" shows the exponent's minus only; "E+" shows its sign always.
        const long exponent = std::strtol(std::string(parts.exponent).c_str(), nullptr, 10);
        if (parts.exponentSign == '-' && exponent == 0) return std::nullopt;
        format += "0";
    }
    // A point without digits after it is a literal: a decimal point with no decimal places
    // is not shown by every spreadsheet.
    if (parts.point) {
        format += parts.fraction.empty() ? "\\." : "." + std::string(parts.fraction.size(), '0');
    }
    if (parts.exponentLetter != 0) {
        format += parts.exponentLetter;
        format += parts.exponentSign == '+' ? '+' : '-';
        format += std::string(parts.exponent.size(), '0');
    }
    // Excel shows at most 30 decimals and takes formats of up to 255 characters.
    if (parts.fraction.size() > 30 || format.size() > 255) return std::nullopt;
    return format;
}

}  // namespace

XlsxNumber xlsx_number(std::string_view text) {
    XlsxNumber result;
    result.value = std::strtod(std::string(text).c_str(), nullptr);
    const std::optional<NumberParts> parts = number_parts(text);
    if (!parts) return result;
    if (!fits_a_cell(*parts, result.value)) {
        result.kind = XlsxNumber::Kind::Text;
        return result;
    }
    if (std::optional<std::string> format = shown_as_received(*parts, result.value)) {
        result.kind = XlsxNumber::Kind::Formatted;
        result.format = std::move(*format);
    }
    return result;
}

// Constant memory: each row goes to a temporary file as soon as the next one starts, and texts
// are written in their cells rather than gathered in a shared table, so an export takes the
// same few megabytes whatever the book holds. Rows come in order (Store::for_each).
namespace {

// One workbook under way: its sheet, the formats made so far, the formulas' values and what the
// writing has found to warn about or to fail on.
class XlsxSheet {
public:
    XlsxSheet(const std::string& path, const ExportOptions& options, FormulaBook& formulas,
              std::vector<std::string>* warnings)
        : options_(options), formulas_(formulas), warnings_(warnings) {
        lxw_workbook_options workbookOptions{};
        workbookOptions.constant_memory = LXW_TRUE;
        workbook_ = workbook_new_opt(path.c_str(), &workbookOptions);
        if (workbook_ != nullptr) sheet_ = workbook_add_worksheet(workbook_, nullptr);
    }
    ~XlsxSheet() { close(); }
    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    bool made() const { return workbook_ != nullptr; }
    // The first cell that could not be written, or empty.
    const std::string& error() const { return error_; }

    void write(CellRef cell, const std::string& text, bool isNumber) {
        const auto row = static_cast<lxw_row_t>(cell.row - 1);
        const auto column = static_cast<lxw_col_t>(cell.column - 1);
        const XlsxNumber number = isNumber ? xlsx_number(text) : XlsxNumber{};
        lxw_error error;
        if (formulas_.is_formula(cell) && text.find('\0') == std::string::npos) {
            error = write_formula(sheet_, row, column, text, formulas_.result(cell));
        } else if (isNumber && number.kind != XlsxNumber::Kind::Text) {
            error = worksheet_write_number(sheet_, row, column, number.value, format_of(number));
        } else {
            error = write_text(cell, text);
        }
        if (error != LXW_NO_ERROR && error_.empty()) {
            error_ = "cannot write cell " + format_cell_name(cell) + ": " + lxw_strerror(error);
        }
    }

    // Writes the file; what went wrong, or empty.
    lxw_error close() {
        lxw_workbook* workbook = workbook_;
        workbook_ = nullptr;
        return workbook != nullptr ? workbook_close(workbook) : LXW_NO_ERROR;
    }

private:
    // One format per distinct format text; past a few thousand (only a hostile book has so
    // many), numbers keep the General format.
    lxw_format* format_of(const XlsxNumber& number) {
        if (number.kind != XlsxNumber::Kind::Formatted) return nullptr;
        const auto found = formats_.find(number.format);
        if (found != formats_.end()) return found->second;
        if (formats_.size() >= kMaxFormats) return nullptr;
        lxw_format* format = workbook_add_format(workbook_);
        format_set_num_format(format, number.format.c_str());
        formats_.emplace(number.format, format);
        return format;
    }

    lxw_error write_text(CellRef cell, const std::string& text) {
        // libxlsxwriter takes NUL-terminated text, so a cell ends at its first NUL byte.
        const std::size_t nul = text.find('\0');
        if (nul != std::string::npos) {
            warn(cell, "the value holds a NUL byte at byte " + std::to_string(nul + 1) + " of " +
                           std::to_string(text.size()) + "; the .xlsx cell ends before it");
        }
        const std::string utf8 = to_utf8(std::string_view(text).substr(0, nul), options_.encoding);
        const std::size_t characters = count_characters(utf8);
        if (characters > kMaxCellCharacters) {
            warn(cell, "the value has " + std::to_string(characters) +
                           " characters; an .xlsx cell holds " +
                           std::to_string(kMaxCellCharacters) + ", so it was cut");
        }
        return worksheet_write_string(sheet_, static_cast<lxw_row_t>(cell.row - 1),
                                      static_cast<lxw_col_t>(cell.column - 1),
                                      cut_to_characters(utf8, kMaxCellCharacters).c_str(), nullptr);
    }

    void warn(CellRef cell, const std::string& what) {
        if (warnings_) warnings_->push_back(format_cell_name(cell) + ": " + what);
    }

    static constexpr std::size_t kMaxFormats = 4000;
    const ExportOptions& options_;
    FormulaBook& formulas_;
    std::vector<std::string>* warnings_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::map<std::string, lxw_format*> formats_;
    std::string error_;
};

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
    XlsxSheet sheet(target.temporary(), options, formulas, warnings);
    if (!sheet.made()) return done("cannot create " + path);
    store.for_each([&](CellRef cell, const std::string& text, bool isNumber) {
        sheet.write(cell, text, isNumber);
    });
    const lxw_error closed = sheet.close();
    if (!sheet.error().empty()) return done(sheet.error());
    if (closed != LXW_NO_ERROR) return done("cannot write " + path + ": " + lxw_strerror(closed));
    return done(target.commit());
}

}  // namespace orinsheet
