// What an export is told: how to read the values' bytes, and whom to tell of its temporary file.
#ifndef ORINSHEET_EXPORT_OPTIONS_H
#define ORINSHEET_EXPORT_OPTIONS_H

#include <functional>
#include <string>

#include "sheet/text_encoding.h"

namespace orinsheet {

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

}  // namespace orinsheet

#endif
