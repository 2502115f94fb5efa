// The system calls that the link and the model loader make, through one table of function
// pointers. The table starts with the real calls; a test replaces entries (and puts them back)
// to reach what the real system seldom does, such as a failing WSAStartup, in its own process.
// Each entry has the signature of the Winsock or window call that it stands for.
#ifndef ORINLINK_PLATFORM_SYSTEM_CALLS_H
#define ORINLINK_PLATFORM_SYSTEM_CALLS_H

#include <cstdio>
#include <string_view>

#include "orinlink/win32.h"

namespace orlk::os {

struct SystemCalls {
    // Winsock.
    int (*wsa_startup)(WORD version, WSADATA* data);
    int (*wsa_cleanup)();
    SOCKET (*socket)(int family, int type, int protocol);
    int (*bind)(SOCKET sock, const sockaddr* address, int length);
    int (*ioctlsocket)(SOCKET sock, long command, u_long* argument);
    int (*sendto)(SOCKET sock, const char* data, int length, int flags, const sockaddr* to,
                  int toLength);
    int (*recv)(SOCKET sock, char* buffer, int length, int flags);
    int (*wsa_get_last_error)();
    int (*wsa_async_select)(SOCKET sock, HWND window, UINT message, long events);

    // Windows: the receive path's hook of the active window.
    HWND (*get_active_window)();
    LONG_PTR (*get_window_long_ptr)(HWND window, int index);
    LONG_PTR (*set_window_long_ptr)(HWND window, int index, LONG_PTR value);
    LRESULT(*call_window_proc)
    (WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT (*def_window_proc)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Files of a model load, named by library paths (platform/os.h).
    std::FILE* (*open_file)(std::string_view path, const char* mode);
    std::FILE* (*open_regular_file)(std::string_view path);
    std::FILE* (*create_new_file)(std::string_view path);
    bool (*copy_new_file)(std::string_view src, std::string_view dst);
    bool (*delete_file)(std::string_view path);
    bool (*name_taken)(std::string_view path);

    // The end of the process after a failed start-up: the runtime's exit.
    void (*exit)(int status);
};

// The table in use.
SystemCalls& system_calls();

// The real calls, for putting entries back.
const SystemCalls& real_system_calls();

}  // namespace orlk::os

#endif  // ORINLINK_PLATFORM_SYSTEM_CALLS_H
