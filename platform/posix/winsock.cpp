// Winsock on top of BSD sockets. socket, bind, sendto, recv, htons and inet_addr are the
// system's own; what Winsock adds is declared in win32.h and defined here.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orinlink/win32.h"
#include "platform/posix/window_state.h"

namespace {
// Winsock's FIONBIO, which programs built for Windows, or with another header's definition, pass.
constexpr unsigned long kWinsockFionbio = 0x8004667EUL;

bool is_fionbio(long cmd) {
    const unsigned long command = static_cast<unsigned long>(cmd) & 0xFFFFFFFFUL;
    return command == static_cast<unsigned long>(FIONBIO) || command == kWinsockFionbio;
}
}  // namespace

extern "C" {

int WINAPI WSAStartup(WORD version, LPWSADATA data) {
    if (data == nullptr) return WSAEINVAL;
    std::memset(data, 0, sizeof *data);
    data->wVersion = version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "orinlink sockets");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxUdpDg = 65507;
    return 0;
}

int WINAPI WSACleanup(void) { return 0; }

int WINAPI WSAGetLastError(void) {
    switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return WSAEWOULDBLOCK;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EBADF:
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EINVAL:
            return WSAEINVAL;
        default:
            return 10000 + errno;
    }
}

int WINAPI ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    if (!is_fionbio(cmd) || argp == nullptr) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return SOCKET_ERROR;
    flags = *argp != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) < 0 ? SOCKET_ERROR : 0;
}

int WINAPI closesocket(SOCKET s) {
    orlk::posix::forget_socket(s);
    return close(s);
}

}  // extern "C"
