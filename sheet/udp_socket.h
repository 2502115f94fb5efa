// The server's UDP socket: bound to 127.0.0.1, with a receive buffer that holds a burst.
#ifndef ORINSHEET_UDP_SOCKET_H
#define ORINSHEET_UDP_SOCKET_H

#include <string>

#include "sheet/descriptor.h"

namespace orinsheet {

// The receive buffer asked for: the datagrams that arrive while the reader thread does not run
// (a busy machine) wait there. 8 MiB hold about 20,000 small datagrams.
constexpr int kReceiveBufferBytes = 8 << 20;

class UdpSocket {
public:
    // Binds 127.0.0.1:`port` (0: any free port); error() tells why when it cannot.
    explicit UdpSocket(int port);

    const std::string& error() const { return error_; }
    int fd() const { return sock_.get(); }
    // The port taken: the one asked for, or the one that 0 found.
    int port() const { return port_; }
    // The bytes of receive buffer that the system granted.
    int receive_buffer() const { return receiveBuffer_; }

private:
    Descriptor sock_;
    int port_ = 0;
    int receiveBuffer_ = 0;
    std::string error_;
};

}  // namespace orinsheet

#endif
