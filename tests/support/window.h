// The window and message loop of a test program: replies reach the session only through the
// window that ORLKServer hooked, while the program dispatches its messages.
#ifndef ORINLINK_TESTS_WINDOW_H
#define ORINLINK_TESTS_WINDOW_H

#include <chrono>
#include <thread>

#include "orinlink/win32.h"

// Registers a class with `procedure` and makes a window of it, shown, so that it is the
// thread's active window.
inline HWND show_new_window(const char* className, WNDPROC procedure) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    HWND window = CreateWindowA(className, className, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    return window;
}

inline void dispatch_waiting() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Dispatches messages until done() holds, for at most about `attempts` milliseconds.
template <class Done>
void pump_until(Done&& done, int attempts = 3000) {
    for (int attempt = 0; attempt < attempts && !done(); ++attempt) {
        dispatch_waiting();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

#endif
