#include "sheet/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orinsheet {

namespace {

// Asks for a receive buffer that holds a burst (as root beyond the system's cap,
// net.core.rmem_max) and gives what the system granted. Linux reports twice what it grants
// for datagrams: the other half is its bookkeeping.
int grow_receive_buffer(int sock) {
    const int asked = kReceiveBufferBytes;
    if (setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &asked, sizeof asked) != 0) {
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
    }
    int granted = 0;
    socklen_t size = sizeof granted;
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &granted, &size);
    return granted / 2;
}

}  // namespace

UdpSocket::UdpSocket(int port) : sock_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock_.get() < 0 ||
        bind(sock_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error_ = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        return;
    }
    socklen_t length = sizeof address;
    getsockname(sock_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    receiveBuffer_ = grow_receive_buffer(sock_.get());
}

}  // namespace orinsheet
