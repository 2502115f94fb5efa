// A real UDP socket on 127.0.0.1 standing in for the other side of the link.
#ifndef ORINLINK_TESTS_UDP_PEER_H
#define ORINLINK_TESTS_UDP_PEER_H

#include <optional>
#include <string>

#include "orinlink/win32.h"

class UdpPeer {
public:
    // Binds 127.0.0.1:port; port 0 takes any free port.
    explicit UdpPeer(int port);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool ok() const { return ok_; }
    int port() const { return port_; }

    // The next datagram's exact bytes, or nothing after timeoutMs.
    std::optional<std::string> receive(int timeoutMs = 2000);
    // True when no datagram arrives within timeoutMs.
    bool quiet(int timeoutMs = 200);
    // Sends bytes to 127.0.0.1:port.
    void send_to(int port, const std::string& bytes);

private:
    SOCKET sock_;
    int port_ = 0;
    bool ok_ = false;
};

#endif
