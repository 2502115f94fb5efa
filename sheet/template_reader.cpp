/*
 * Reads a workbook through liborcus into an orcus document, choosing the import filter by the file
 * name's ending. It then walks the used range of the first sheet with an ixion model iterator and
 * turns each non-empty cell into the text a datagram would bring. read_template owns the document
 * and factory for the whole read, while read_first_sheet and cell_text only borrow its model
 * context and name resolver. An exception while reading throws away any cells already gathered and
 * leaves only an error.
 */
#include "sheet/template_reader.h"

#include <exception>
#include <ixion/address.hpp>
#include <ixion/cell.hpp>
#include <ixion/formula.hpp>
#include <ixion/formula_name_resolver.hpp>
#include <ixion/model_context.hpp>
#include <ixion/model_iterator.hpp>
#include <memory>
#include <orcus/orcus_csv.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>

#include "sheet/formula_values.h"

namespace orinsheet {

namespace {

// The comparison lowers only the text's ASCII capitals, so the ending must be passed in lower
// case; "BOOK.XLSX" then matches ".xlsx".
bool ends_with(const std::string& text, const char* ending) {
    const std::string tail(ending);
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

std::unique_ptr<orcus::iface::import_filter> filter_for(
    const std::string& path, orcus::spreadsheet::import_factory& factory) {
    if (ends_with(path, ".xlsx")) return std::make_unique<orcus::orcus_xlsx>(&factory);
    if (ends_with(path, ".ods")) return std::make_unique<orcus::orcus_ods>(&factory);
    if (ends_with(path, ".csv")) return std::make_unique<orcus::orcus_csv>(&factory);
    // Any other ending gives no filter, which read_template reports as a naming error.
    return nullptr;
}

// The cell's content as a datagram would bring it; empty for an empty cell.
std::string cell_text(const ixion::model_context& cxt, const ixion::formula_name_resolver& names,
                      const ixion::model_iterator::cell& cell) {
    // Formula tokens are printed relative to this position: sheet 0 with the iterator's zero-based
    // row and column.
    const ixion::abs_address_t pos(0, cell.row, cell.col);
    switch (cell.type) {
        case ixion::celltype_t::numeric:
            return number_text(std::get<double>(cell.value));
        case ixion::celltype_t::boolean:
            return std::get<bool>(cell.value) ? "1" : "0";
        case ixion::celltype_t::string: {
            // A string id with no stored string gives an empty text, and the caller skips it like
            // an empty cell.
            const std::string* text = cxt.get_string(std::get<ixion::string_id_t>(cell.value));
            return text ? *text : std::string();
        }
        case ixion::celltype_t::formula: {
            const ixion::formula_cell* formula = std::get<const ixion::formula_cell*>(cell.value);
            // Tokens are printed in the A1 grammar of the resolver built by read_first_sheet.
            return "=" + ixion::print_formula_tokens(cxt, pos, names, formula->get_tokens()->get());
        }
        default:
            return {};
    }
}

void read_first_sheet(orcus::spreadsheet::document& doc, Template& out) {
    const ixion::model_context& cxt = doc.get_model_context();
    const auto names =
        ixion::formula_name_resolver::get(ixion::formula_name_resolver_t::excel_a1, &cxt);
    // An empty sheet has no valid data range, so the template keeps no cells.
    const ixion::abs_range_t used = doc.get_sheet(0)->get_data_range();
    if (!used.valid()) return;
    // The iterator takes a row-and-column range without a sheet, so the bounds of the orcus range
    // are copied over field by field.
    ixion::abs_rc_range_t range;
    range.first.row = used.first.row;
    range.first.column = used.first.column;
    range.last.row = used.last.row;
    range.last.column = used.last.column;
    // Horizontal means row by row, left to right, which is the order Template::cells promises.
    for (ixion::model_iterator it =
             cxt.get_model_iterator(0, ixion::rc_direction_t::horizontal, range);
         it.has(); it.next()) {
        const ixion::model_iterator::cell& cell = it.get();
        std::string text = cell_text(cxt, *names, cell);
        if (text.empty()) continue;
        if (text.front() == '=') ++out.formulas;  // a CSV file's formulas are texts
        // Ixion counts from 0 and CellRef from 1, so a cell at row 0, column 0 becomes A1 as {1,
        // 1}.
        out.cells.push_back({CellRef{cell.row + 1, cell.col + 1}, std::move(text)});
    }
}

}  // namespace

Template read_template(const std::string& path) {
    Template out;
    const std::string problem = "cannot start from the template " + path + ": ";
    try {
        orcus::spreadsheet::document doc({kMaxRow, kMaxColumn});
        orcus::spreadsheet::import_factory factory(doc);
        const std::unique_ptr<orcus::iface::import_filter> filter = filter_for(path, factory);
        if (!filter) {
            out.error = problem + "the name must end in .xlsx, .ods or .csv";
            return out;
        }
        filter->read_file(path);
        if (doc.get_sheet_count() == 0) {
            out.error = problem + "it holds no sheet";
            return out;
        }
        read_first_sheet(doc, out);
        // This is set only after a successful read.
        out.notKept = "styles and number formats, charts, images, comments and named ranges";
        // For sheets "Data", "Notes" and "Old", this appends ", and 2 other sheets (Notes, Old)".
        if (doc.get_sheet_count() > 1) {
            out.notKept += ", and " + std::to_string(doc.get_sheet_count() - 1) +
                           (doc.get_sheet_count() == 2 ? " other sheet" : " other sheets");
            for (std::size_t i = 1; i < doc.get_sheet_count(); ++i) {
                out.notKept +=
                    (i == 1 ? " (" : ", ") + std::string(doc.get_sheet_name(static_cast<int>(i)));
            }
            out.notKept += ")";
        }
    } catch (const std::exception& e) {
        // Resetting drops cells read before the failure, so the caller never starts from half a
        // sheet.
        out = Template();
        const std::string what = e.what();
        out.error = problem + "it is not a workbook that can be read" +
                    (what.empty() ? std::string() : " (" + what + ")");
    }
    return out;
}

}  // namespace orinsheet
