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

// Serves until SIGINT or SIGTERM. The listening line, "stored N" after every committed batch and
// the verbose lines go to `out`; dropped datagrams and failures go to `err`. Returns the exit
// status: 0 after a signal, 1 when the book or the socket cannot be opened.
int serve(const ServeOptions& options, std::FILE* out, std::FILE* err);

}  // namespace orinsheet

#endif
