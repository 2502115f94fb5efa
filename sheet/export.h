// Writing the sheet for a spreadsheet application: .xlsx through libxlsxwriter, or .csv.
#ifndef ORINSHEET_EXPORT_H
#define ORINSHEET_EXPORT_H

#include <string>
#include <string_view>

#include "sheet/store.h"

namespace orinsheet {

// Writes an .xlsx or .csv file, chosen by the file name's ending (either case). Returns an empty
// text on success, else what went wrong.
std::string export_sheet(Store& store, const std::string& path);

// Writes one worksheet "Sheet1": cells that hold a number as numbers, all others as strings.
std::string export_xlsx(Store& store, const std::string& path);

// Writes rows 1 to the last used row, each line as far as its last used cell, ended by CR LF.
// Fields keep the received bytes; those holding a comma, quote, CR or LF are quoted.
std::string export_csv(Store& store, const std::string& path);

// One CSV field, quoted when needed.
std::string csv_field(std::string_view text);

// Cell texts are the sender's bytes, which the library sends in code page 932. An .xlsx holds
// UTF-8, so text that is not already valid UTF-8 is read as code page 932; bytes that are
// neither become U+FFFD.
std::string to_utf8(std::string_view bytes);

}  // namespace orinsheet

#endif
