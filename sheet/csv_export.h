// The sheet as a CSV file, and how a field is written so that a spreadsheet shows it rather
// than running it.
#ifndef ORINSHEET_CSV_EXPORT_H
#define ORINSHEET_CSV_EXPORT_H

#include <string>
#include <string_view>

#include "sheet/export_options.h"
#include "sheet/store.h"

namespace orinsheet {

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

}  // namespace orinsheet

#endif
