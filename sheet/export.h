// Writing the sheet for a spreadsheet application: .xlsx through libxlsxwriter, or .csv. Either
// is written under a temporary name beside the target and renamed over it only when complete,
// so a failure or a kill leaves the old file as it was.
#ifndef ORINSHEET_EXPORT_H
#define ORINSHEET_EXPORT_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/store.h"

namespace orinsheet {

// How the bytes that senders put in values are read, for the page, .xlsx and .csv (replies
// give every sender the bytes as they were written). Auto: a value that is valid UTF-8 is
// UTF-8, any other is code page 932 (Shift-JIS, the library's own encoding on Windows); some
// Shift-JIS texts are valid UTF-8 too (half-width katakana pairs such as "ﾊｲ", CA B2, read as
// "ʲ"), so a server whose senders all use one encoding is told which.
enum class TextEncoding { Auto, ShiftJis, Utf8 };
// "auto", "shift-jis" or "utf-8"; false for any other name.
bool parse_encoding(std::string_view name, TextEncoding& encoding);

struct ExportOptions {
    // CSV: every value exactly as received, without the apostrophe in front of texts that a
    // spreadsheet would run as formulas. (An .xlsx cell is never a formula, so it changes
    // nothing there.)
    bool raw = false;
    // How values are read: .xlsx and (unless raw) .csv are written in UTF-8.
    TextEncoding encoding = TextEncoding::Auto;
    // Told the temporary file's name once it exists, and an empty name once it is gone, so that
    // a program can remove it when a signal ends it midway.
    std::function<void(const std::string&)> temporary;
};

// Writes an .xlsx or .csv file, chosen by the file name's ending (either case). Returns an empty
// text on success, else what went wrong. A cell that the file cannot hold whole is cut, and a
// line that names it is added to `warnings` (when given).
std::string export_sheet(Store& store, const std::string& path, const ExportOptions& options = {},
                         std::vector<std::string>* warnings = nullptr);

// Writes one worksheet "Sheet1": cells that hold a number as numbers, with a number format that
// shows the text as it was received (2.50, 0001, +7, 1.5e3), and all others as strings.
std::string export_xlsx(Store& store, const std::string& path, const ExportOptions& options = {},
                        std::vector<std::string>* warnings = nullptr);

// Writes rows 1 to the last used row, each line as far as its last used cell, ended by CR LF.
// Fields keep the received bytes; see csv_field for quoting and escaping.
std::string export_csv(Store& store, const std::string& path, const ExportOptions& options = {});

// True for a text that a spreadsheet opening a CSV file would take for a formula: it starts with
// =, +, -, @, a tab or a carriage return and is not a number; or it does so once what importers
// drop in front is gone (control bytes, blanks, UTF-8 byte order marks), the full-width signs
// counting too.
bool looks_like_formula(std::string_view text);

// One CSV field, quoted when it holds a comma, quote, CR, LF, tab or semicolon; unless `raw`, a
// text that looks like a formula gets a leading apostrophe, which spreadsheets show as text and do
// not run.
std::string csv_field(std::string_view text, bool raw = false);

// How an .xlsx file holds a number text.
struct XlsxNumber {
    enum class Kind {
        Formatted,  // a number with `format`, which shows the text as received
        General,    // a number in the General format: no format can show this text exactly
        Text,       // a string: no .xlsx number holds this value (more than 15 significant
                    // digits, or beyond Excel's range)
    };
    Kind kind = Kind::General;
    std::string format;
    double value = 0;
};
XlsxNumber xlsx_number(std::string_view numberText);

// A value's text in UTF-8, read as `encoding` says; bytes that are not in that encoding become
// U+FFFD each.
std::string to_utf8(std::string_view bytes, TextEncoding encoding = TextEncoding::Auto);

}  // namespace orinsheet

#endif
