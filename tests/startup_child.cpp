// A user program whose start-up fails on purpose, run as a child process by startup_test.
//   startup_child twice   calls ORLKInit twice in one process
//   startup_child taken   binds UDP port 4999 itself before ORLKInit
//   startup_child once    starts normally and returns 0
#include <cstdio>
#include <cstring>

#include "orinlink/orlk.h"

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "once";
    char directory[] = "dir";
    if (std::strcmp(mode, "taken") == 0) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        SOCKET holder = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(4999);
        if (bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 3;
    }
    ORLKInit(directory);
    if (std::strcmp(mode, "twice") == 0) ORLKInit(directory);
    std::puts("still running");
    return 0;
}
