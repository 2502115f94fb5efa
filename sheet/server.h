// The UDP side of orinsheet: takes the library's datagrams on 127.0.0.1 and answers requests.
#ifndef ORINSHEET_SERVER_H
#define ORINSHEET_SERVER_H

#include <cstdio>
#include <string>

namespace orinsheet {

struct ServeOptions {
    std::string book = "orinsheet.db";
    int port = 5000;  // 0 takes any free port; the listening line tells which
    bool verbose = false;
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
