// What a Windows program does after its includes, in every include order: calls of the full
// <windows.h> that WIN32_LEAN_AND_MEAN would hide (timeGetTime, ShellExecuteA, OPENFILENAMEA),
// Winsock, and orinlink. Each program includes the headers in its own order, then this file.
#ifndef ORINLINK_TESTS_WINDOWS_HEADERS_USER_CALLS_H
#define ORINLINK_TESTS_WINDOWS_HEADERS_USER_CALLS_H

#include <cstdio>

// NOMINMAX is not looked at: MinGW's C++ library defines it itself.
#if defined(WIN32_LEAN_AND_MEAN) && !defined(PROGRAM_WANTS_LEAN)
#error "orinlink's headers left WIN32_LEAN_AND_MEAN defined"
#endif
#if !defined(WIN32_LEAN_AND_MEAN) && defined(PROGRAM_WANTS_LEAN)
#error "orinlink's headers took away the program's WIN32_LEAN_AND_MEAN"
#endif

inline int run_user_calls(const char* order) {
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    HINSTANCE(WINAPI * shellExecute)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT) = &ShellExecuteA;
    const DWORD now = timeGetTime();

    WSADATA data{};
    const bool winsock = WSAStartup(MAKEWORD(2, 0), &data) == 0;
    const SOCKET sock = socket(AF_INET, SOCK_DGRAM, 0);
    const bool socketMade = sock != INVALID_SOCKET;
    if (socketMade) closesocket(sock);
    if (winsock) WSACleanup();

    char column[] = "B";
    const char* cell = Cell(column, 7);
    const bool sentWithoutSession = ORLKSend(1, 2);
    std::printf(
        "%s: cell %s, send before ORLKInit %d, winsock %d, socket %d, dialog %d, shell %d,"
        " clock %d\n",
        order, cell, sentWithoutSession, winsock, socketMade,
        dialog.lStructSize == sizeof(OPENFILENAMEA), shellExecute != nullptr, now != 0);
    return 0;
}

#endif
