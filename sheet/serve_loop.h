// The server's turns: poll the reader and the stop signals, hand what came to the datagram
// handler, until a stop; then the drain, which stores what came before the stop.
#ifndef ORINSHEET_SERVE_LOOP_H
#define ORINSHEET_SERVE_LOOP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>

#include "sheet/socket_reader.h"
#include "sheet/stop_signals.h"

namespace orinsheet {

// What the loop asks of whoever handles the datagrams (the server over its book).
class DatagramTurns {
public:
    virtual ~DatagramTurns() = default;
    // Logs the datagrams that the reader dropped for want of memory, `droppedSoFar` in all.
    virtual void overflowed(std::uint64_t droppedSoFar) = 0;
    // Takes at most one batch of `inbox`, in order, and tells `reader` what it handled.
    virtual void receive(std::deque<Received>& inbox, SocketReader& reader) = 0;
    // Does what is due: stores, answers, reports.
    virtual void work() = 0;
    // True while anything waits for the book, and how many datagrams do.
    virtual bool waiting() const = 0;
    virtual std::size_t waiting_count() const = 0;
    // How long a poll may sleep with an empty inbox (-1: until something comes), and with
    // datagrams still in it.
    virtual int poll_timeout() = 0;
    virtual int inbox_timeout() = 0;
};

// After a stop, what waits for the book gets this long to go in.
constexpr int kStopGraceSeconds = 10;

// Runs the turns until a stop signal, then drains: the datagrams received before the stop are
// still taken, also those still in the socket, and what waits for the book gets
// kStopGraceSeconds to go in (a second stop signal ends that wait). Gives the exit status: 0
// once everything is stored ("stopped" on `out`); 1 when the socket cannot be read or waited
// for, or when writes still wait at the end (a line on `err` either way).
int serve_until_stopped(DatagramTurns& turns, SocketReader& reader, StopSignals& stop,
                        std::FILE* out, std::FILE* err);

}  // namespace orinsheet

#endif
