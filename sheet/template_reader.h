// Reading a workbook that a book starts from (orinsheet serve --template FILE): the values and
// formulas of its first sheet, through liborcus.
#ifndef ORINSHEET_TEMPLATE_READER_H
#define ORINSHEET_TEMPLATE_READER_H

#include <string>
#include <vector>

#include "sheet/cell_name.h"

namespace orinsheet {

struct TemplateCell {
    CellRef cell;
    std::string text;  // as a datagram would bring it: "=SUM(B1:B9)", "2.5", "label"
};

struct Template {
    std::vector<TemplateCell> cells;  // row by row, left to right
    std::size_t formulas = 0;
    std::string notKept;  // what the workbook holds beyond that, in words for the log
    std::string error;    // why the file cannot be a template; empty when it was read
};

// Reads an .xlsx, .ods or .csv file (by its name's ending, either case). Numbers are written in
// the form of formula_values.h, texts as they are, TRUE and FALSE as 1 and 0, and formulas in
// the A1 grammar with a leading `=`.
Template read_template(const std::string& path);

}  // namespace orinsheet

#endif
