/*
 * Builds kReal, a table of lambdas that forward to the real socket, window, file and exit calls.
 * system_calls() hands out one process-wide copy of that table, and callers may overwrite its
 * entries. real_system_calls() keeps giving the original forwards, whatever has been changed in
 * that copy.
 */
#include "platform/system_calls.h"

#include <cstdlib>

#include "platform/os.h"

namespace orlk::os {

namespace {

// Lambdas rather than the calls themselves: the Winsock and window calls are __stdcall on
// 32-bit Windows, and POSIX's socket calls take socklen_t and size_t and give ssize_t.
constexpr SystemCalls kReal = {
    [](WORD version, WSADATA* data) { return WSAStartup(version, data); },
    [] { return WSACleanup(); },
    [](int family, int type, int protocol) -> SOCKET { return ::socket(family, type, protocol); },
    [](SOCKET sock, const sockaddr* address, int length) { return ::bind(sock, address, length); },
    [](SOCKET sock, long command, u_long* argument) {
        return ::ioctlsocket(sock, command, argument);
    },
    [](SOCKET sock, const char* data, int length, int flags, const sockaddr* to, int toLength) {
        // sendto gives ssize_t, which is at most length or -1, so narrowing to int loses nothing.
        return static_cast<int>(::sendto(sock, data, length, flags, to, toLength));
    },
    [](SOCKET sock, char* buffer, int length, int flags) {
        // recv's result is likewise bounded by the int length, so the cast keeps its value.
        return static_cast<int>(::recv(sock, buffer, length, flags));
    },
    [] { return WSAGetLastError(); },
    [](SOCKET sock, HWND window, UINT message, long events) {
        return WSAAsyncSelect(sock, window, message, events);
    },
    [] { return GetActiveWindow(); },
    [](HWND window, int index) { return GetWindowLongPtrA(window, index); },
    [](HWND window, int index, LONG_PTR value) { return SetWindowLongPtrA(window, index, value); },
    [](WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return CallWindowProcA(proc, window, message, wParam, lParam);
    },
    [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcA(window, message, wParam, lParam);
    },
    [](std::string_view path, const char* mode) { return open_file(path, mode); },
    [](std::string_view path) { return open_regular_file(path); },
    [](std::string_view path) { return create_new_file(path); },
    [](std::string_view src, std::string_view dst) { return copy_new_file(src, dst); },
    [](std::string_view path) { return delete_file(path); },
    [](std::string_view path) { return name_taken(path); },
    [](int status) { std::exit(status); },
};

}  // namespace

SystemCalls& system_calls() {
    // Initialized from kReal on the first call only; later calls give the same object, so an entry
    // replaced here stays replaced for every caller.
    static SystemCalls calls = kReal;
    return calls;
}

// Unaffected by assignments made through system_calls(), since that table is a separate copy.
const SystemCalls& real_system_calls() { return kReal; }

}  // namespace orlk::os
