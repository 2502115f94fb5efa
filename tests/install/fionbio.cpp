// A program that sets non-blocking mode both ways, the system's ioctl and orinlink's ioctlsocket,
// with <sys/ioctl.h> before orinlink's header, or after it when ORLK_FIRST is defined: FIONBIO
// is the system's in either order.
// clang-format off
#if defined(ORLK_FIRST)
#include <orinlink/orlk.h>
#include <sys/ioctl.h>
#else
#include <sys/ioctl.h>
#include <orinlink/orlk.h>
#endif
// clang-format on

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

static bool non_blocking(int s) { return (fcntl(s, F_GETFL) & O_NONBLOCK) != 0; }

int main() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    const bool byIoctl = ioctl(s, FIONBIO, &on) == 0 && non_blocking(s);
    u_long off = 0;
    const bool byIoctlsocket = ioctlsocket(s, FIONBIO, &off) == 0 && !non_blocking(s);
    // Winsock's own value, as code written for Windows may spell it, does the same.
    u_long again = 1;
    const bool byWinsockValue = ioctlsocket(s, 0x8004667EL, &again) == 0 && non_blocking(s);
    std::printf("ioctl %d, ioctlsocket %d, Winsock's value %d\n", byIoctl ? 1 : 0,
                byIoctlsocket ? 1 : 0, byWinsockValue ? 1 : 0);
    close(s);
    return byIoctl && byIoctlsocket && byWinsockValue && INVALID_SOCKET == -1 ? 0 : 1;
}
