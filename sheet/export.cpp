/*
 * Picks the writer for an export by the target name's ending, compared without regard to case. Any
 * other ending is reported as an error text.
 */
#include "sheet/export.h"

#include <string_view>

#include "sheet/csv_export.h"
#include "sheet/xlsx_export.h"

namespace orinsheet {

namespace {

bool ends_with(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char c = text[text.size() - ending.size() + i];
        // Only the path's bytes are lowered, because the endings passed in are already lower case,
        // so "Book.XLSX" matches ".xlsx".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

}  // namespace

std::string export_sheet(Store& store, const std::string& path, const ExportOptions& options,
                         std::vector<std::string>* warnings) {
    if (ends_with(path, ".xlsx")) return export_xlsx(store, path, options, warnings);
    if (ends_with(path, ".csv")) return export_csv(store, path, options);
    return "the file name must end in .xlsx or .csv: " + path;
}

}  // namespace orinsheet
