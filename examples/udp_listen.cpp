// A small stand-in for the spreadsheet side: prints every datagram that reaches a UDP port.
//
//   udp_listen [PORT] [COUNT]
//
// Stops after COUNT datagrams (default: never) or after two quiet seconds once one arrived.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 5000;
    const long limit = argc > 2 ? std::atol(argv[2]) : -1;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("udp_listen");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    long count = 0;
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, count > 0 ? 2000 : -1) <= 0) break;
        char data[65536];
        const ssize_t n = recv(fd, data, sizeof data, 0);
        if (n < 0) break;
        std::printf("received %zd bytes: %.*s\n", n, static_cast<int>(n), data);
        std::fflush(stdout);
        if (++count == limit) break;
    }
    close(fd);
    return 0;
}
