/*
 * Wraps one UDP socket on 127.0.0.1. The constructor binds it and reads back the port it got,
 * receive waits with select for one datagram, and send_to sends from the same socket to another
 * local port.
 */
#include "tests/support/udp_peer.h"

#if !defined(_WIN32)
#include <sys/select.h>
#include <unistd.h>
#endif

UdpPeer::UdpPeer(int port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    sock_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    ok_ = sock_ != INVALID_SOCKET &&
          bind(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Reads the bound address back, so port_ is the system's choice when port 0 was asked for.
    socklen_t length = sizeof address;
    getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() { closesocket(sock_); }

std::optional<std::string> UdpPeer::receive(int timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock_, &readable);
    // timeoutMs split into seconds and microseconds: 2500 gives {2, 500000}.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Both a time-out (0) and a failure (negative) yield nothing, so recv runs only once a
    // datagram waits.
    if (select(static_cast<int>(sock_) + 1, &readable, nullptr, nullptr, &timeout) <= 0) {
        return std::nullopt;
    }
    // Larger than any UDP payload over IPv4 (at most 65507 bytes), so a datagram is never cut
    // short.
    static char buffer[70000];
    const int n = recv(sock_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

// A datagram that does arrive is consumed.
bool UdpPeer::quiet(int timeoutMs) { return !receive(timeoutMs).has_value(); }

void UdpPeer::send_to(int port, const std::string& bytes) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    sendto(sock_, bytes.data(), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<sockaddr*>(&address), sizeof address);
}
