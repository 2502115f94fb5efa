// Writing the sheet for a spreadsheet application: .xlsx through libxlsxwriter, or .csv, chosen
// by the file's name. Either is written under a temporary name beside the target and renamed
// over it only when complete, so a failure or a kill leaves the old file as it was.
#ifndef ORINSHEET_EXPORT_H
#define ORINSHEET_EXPORT_H

#include <string>
#include <vector>

#include "sheet/export_options.h"
#include "sheet/store.h"
#include "sheet/text_encoding.h"

namespace orinsheet {

// Writes an .xlsx or .csv file, chosen by the file name's ending (either case). Returns an empty
// text on success, else what went wrong. A cell that the file cannot hold whole is cut, and a
// line that names it is added to `warnings` (when given).
std::string export_sheet(Store& store, const std::string& path, const ExportOptions& options = {},
                         std::vector<std::string>* warnings = nullptr);

}  // namespace orinsheet

#endif
