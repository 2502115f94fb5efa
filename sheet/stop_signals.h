// SIGINT and SIGTERM turned into a readable descriptor (a self-pipe), so that the server hears a
// stop in the same poll that waits for its datagrams, and does its stopping outside the handler.
#ifndef ORINSHEET_STOP_SIGNALS_H
#define ORINSHEET_STOP_SIGNALS_H

#include <signal.h>

#include <string>

#include "sheet/descriptor.h"

namespace orinsheet {

// One at a time in a process: the handler writes to the pipe of the one that lives.
class StopSignals {
public:
    // Makes the pipe and installs the handlers, and ignores SIGPIPE meanwhile: a reader of the
    // output that goes away must not end the server before it has stored what it took.
    // error() tells why when the pipe cannot be made; nothing is installed then.
    StopSignals();
    // Puts the old handlers back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    const std::string& error() const { return error_; }
    // Readable once a stop signal has come.
    int fd() const { return readEnd_.get(); }
    // True when a stop signal has come since the last call; empties the pipe.
    bool signalled();

private:
    Descriptor readEnd_, writeEnd_;
    std::string error_;
    bool installed_ = false;
    struct sigaction oldInt_ {
    }, oldTerm_{}, oldPipe_{};
};

}  // namespace orinsheet

#endif
