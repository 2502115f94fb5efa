// The sheet as an .xlsx workbook (libxlsxwriter), numbers formatted to show their text as
// received.
#ifndef ORINSHEET_XLSX_EXPORT_H
#define ORINSHEET_XLSX_EXPORT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/export_options.h"
#include "sheet/store.h"

namespace orinsheet {

// Excel keeps at most this many characters in a cell; a longer text is cut with a warning.
constexpr std::size_t kMaxCellCharacters = 32767;

// Writes one worksheet "Sheet1": cells that hold a number as numbers, with a number format that
// shows the text as it was received (2.50, 0001, +7, 1.5e3), and all others as strings.
std::string export_xlsx(Store& store, const std::string& path, const ExportOptions& options = {},
                        std::vector<std::string>* warnings = nullptr);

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

}  // namespace orinsheet

#endif
