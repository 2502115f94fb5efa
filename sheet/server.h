// The UDP side of orinsheet: takes the library's datagrams on 127.0.0.1 and answers requests.
#ifndef ORINSHEET_SERVER_H
#define ORINSHEET_SERVER_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "cell_name.h"

namespace orinsheet {

// A cell as one committed batch left it (an empty text: the cell was cleared).
struct CellChange {
    CellRef cell;
    std::string text;
    bool sent = false;  // put there by s@N@V, which appends to its column
};

// What one batch of datagrams did, told after its commit.
struct BatchReport {
    std::size_t datagrams = 0;         // received in the batch
    std::vector<CellChange> changes;   // committed, in the order they came
    std::vector<std::string> dropped;  // one reason per dropped datagram
    std::size_t requests = 0;          // answered
};

// Told what the server does, on the server's own thread: every call must return at once and
// must not wait for anything (the page is one such observer).
class ServeObserver {
public:
    virtual ~ServeObserver() = default;
    // After the listening line; `port` is the UDP port taken.
    virtual void listening(int port) = 0;
    // After every batch that was committed.
    virtual void batch(BatchReport&& report) = 0;
};

struct ServeOptions {
    std::string book = "orinsheet.db";
    int port = 5000;  // 0 takes any free port; the listening line tells which
    bool verbose = false;
    ServeObserver* observer = nullptr;  // not owned; may be null
};

// Serves until SIGINT or SIGTERM. The listening line, "stored N" after every committed batch and
// the verbose lines go to `out`; dropped datagrams and failures go to `err`. Returns the exit
// status: 0 after a signal, 1 when the book or the socket cannot be opened.
int serve(const ServeOptions& options, std::FILE* out, std::FILE* err);

}  // namespace orinsheet

#endif
