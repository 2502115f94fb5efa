// Reading a formula before the engine sees it. The text after the `=` is parsed with the usual
// spreadsheet grammar and precedence (comparison < & < + - < * / < ^ < unary sign < %), and
// written again with every operation in parentheses, so that the engine evaluates exactly what
// that grammar says: ixion 0.17 on its own groups 8/2/2 as 8/(2/2) and does not know 50%.
// AVERAGE is written as a SUM over a COUNTA, which ixion 0.17 computes right.
#ifndef ORINSHEET_FORMULA_SYNTAX_H
#define ORINSHEET_FORMULA_SYNTAX_H

#include <cstddef>
#include <string>
#include <string_view>

namespace orinsheet {

// The longest formula taken (the text after the `=`), as in the common spreadsheets.
constexpr std::size_t kMaxFormulaLength = 8192;
// The deepest nesting of parentheses, function calls and signs taken; it bounds the parser's
// own recursion too.
constexpr int kMaxFormulaDepth = 64;

struct FormulaSyntax {
    std::string engineText;  // the formula for the engine, without `=`; empty when refused
    std::string error;       // why the formula was refused, in words for the log
    // It holds a whole-column reference (B:B) or a range that reaches below `columnRows`
    // (B1:B100000), which is cut to the rows in use.
    bool wholeColumns = false;
    bool ok() const { return error.empty(); }
};

// `body` is the text after the leading `=`. With `columnRows` > 0, a whole-column reference
// (B:B, $B:$D) is written for the engine as rows 1 to `columnRows` (B1:B4096), and a range
// that reaches below it ends there (B1:B100000 as B1:B4096): ixion reads every cell of a range
// on each computation, so the book gives the rows in use, rounded up, and writes the formula
// again when they grow.
FormulaSyntax read_formula(std::string_view body, int columnRows = 0);

}  // namespace orinsheet

#endif
