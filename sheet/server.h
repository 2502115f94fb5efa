// The UDP side of orinsheet: takes the library's datagrams on 127.0.0.1 and answers requests.
#ifndef ORINSHEET_SERVER_H
#define ORINSHEET_SERVER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "sheet/cell_name.h"

namespace orinsheet {

// A cell as a commit left it (an empty text: the cell was cleared).
struct CellChange {
    CellRef cell;
    std::string text;
    bool formula = false;  // the text is a formula, whose value comes with the formulas
};

// A formula cell's computed value, or (formula false) word that the cell holds no formula.
struct FormulaValue {
    CellRef cell;
    bool formula = true;
    std::string value;  // as r@ answers it
    bool isNumber = false;
    double number = 0;  // the value, for a number
};

// What the server did since it last told its observer.
struct BatchReport {
    std::size_t datagrams = 0;        // received
    std::vector<CellChange> changes;  // committed, in the order they came
    // Formulas computed, told after the changes above: values of what is committed.
    std::vector<FormulaValue> formulas;
    std::vector<int> sentColumns;      // columns that s@N@V wrote to, once per datagram
    std::vector<std::string> dropped;  // one reason per dropped datagram
    std::size_t overflowed = 0;        // dropped before they were read: memory full
    std::size_t requests = 0;          // answered
    bool empty() const {
        return datagrams == 0 && changes.empty() && formulas.empty() && sentColumns.empty() &&
               dropped.empty() && overflowed == 0 && requests == 0;
    }
};

// Told what the server does, on the server's own thread: every call must return at once and
// must not wait for anything (the page is one such observer).
class ServeObserver {
public:
    virtual ~ServeObserver() = default;
    // After the listening line; `port` is the UDP port taken.
    virtual void listening(int port) = 0;
    // After each commit, and after each turn that received, dropped or answered datagrams.
    virtual void batch(BatchReport&& report) = 0;
};

struct ServeOptions {
    std::string book = "orinsheet.db";
    int port = 5000;  // 0 takes any free port; the listening line tells which
    bool verbose = false;
    // A workbook (.xlsx, .ods, .csv) whose first sheet's values and formulas are put into the
    // book at the start; empty for none.
    std::string templatePath;
    ServeObserver* observer = nullptr;  // not owned; may be null
};

// Serves until SIGINT or SIGTERM. The listening line, "stored N" after every committed
// transaction and the verbose lines go to `out`; dropped datagrams and failures go to `err`.
// While another program holds the book's write lock, writes wait in memory and requests are
// still answered. Returns the exit status: 0 after a signal once everything received is stored;
// 1 when the book is served by another orinsheet, is read-only or cannot be opened, when the
// socket cannot be opened, or when writes were still waiting for a busy book at the stop.
int serve(const ServeOptions& options, std::FILE* out, std::FILE* err);

}  // namespace orinsheet

#endif
