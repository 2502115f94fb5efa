// Asks the spreadsheet side for the content of cell B2 and waits a few seconds for the answer.
//
//   request [DIRECTORY] [SECONDS]
//
// The answer arrives as a window message, so the program owns a window and pumps its messages,
// as every Win32 program does: the library hooks the active window in ORLKServer. The answer is
// seen twice here: in the handler registered with ORLKResponse, and by polling the session.
// A spreadsheet side (orinsheet, or any program answering on UDP 127.0.0.1:5000) must run.
#include <orlk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Called from the window procedure while the message loop dispatches the reply.
void onResponse(char* text, char* cell) {
    std::printf("handler: %s holds \"%s\"\n", cell, text);
    std::fflush(stdout);
}

LRESULT CALLBACK windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

HWND createMainWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrinlinkRequestExample";
    if (RegisterClassA(&wc) == 0) return nullptr;
    HWND window = CreateWindowA("OrinlinkRequestExample", "orinlink request", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 120, nullptr, nullptr,
                                wc.hInstance, nullptr);
    if (window == nullptr) return nullptr;
    ShowWindow(window, SW_SHOWDEFAULT);  // shown, so it is the active window
    UpdateWindow(window);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : ".";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;

    ORLKInit(&directory[0]);
    HWND window = createMainWindow();
    if (window == nullptr) {
        std::printf("no window could be created\n");
        return 1;
    }
    ORLKResponse(onResponse);  // before ORLKServer, so no reply finds it missing
    ORLKServer();
    theSession->setMessageMode(ORLK::MESSAGE_OFF);  // only the reply's lines, no confirmation

    char column[] = "B";
    ORLKRequest(Cell(column, 2));

    // Pump messages until the answer is in or the time is up; the sleep keeps the wait idle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    MSG msg;
    bool quit = false;
    while (!quit && !theSession->OLKResponse() && std::chrono::steady_clock::now() < deadline) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    const bool answered = theSession->OLKResponse();
    if (answered) {
        char result[1024];  // a reply never exceeds 1023 bytes
        ORLKGetLastResult(result);
        std::printf("B2 = %s\n", result);
    } else {
        std::printf("no answer within %d seconds\n", seconds);
    }
    std::fflush(stdout);

    // Close the window and run the loop to its end, as a Win32 program does.
    DestroyWindow(window);
    while (!quit && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return answered ? 0 : 2;
}
