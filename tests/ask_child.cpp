// A user program run as a child process by ask_process_test, so that it starts without a session
// and without a window:
//   ask_child early     asks before ORLKInit and with bad arguments
//   ask_child console   a console program: asks for B2 with no window of its own
//   ask_child window    a windowed program whose own messages keep flowing while it asks, then
//                       asks again after its window is gone
//   ask_child quit      WM_QUIT arrives while it asks; the program's own loop still sees it
// The parent stands in for the spreadsheet side on port 5000.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "orinlink/orlk.h"
#include "tests/support/window.h"

namespace {

constexpr UINT kTick = WM_USER + 40;

void handler(char* text, char* cell) {
    std::printf("handler: %s %s\n", text, cell);
    std::fflush(stdout);
}

const char* shown(const char* text) { return text[0] == '\0' ? "<empty>" : text; }

int early() {
    char cell[] = "B2";
    char result[16] = "untouched";
    const bool asked = ORLKAsk(cell, result, sizeof result, 100);
    std::printf("before init: ask=%d result=%s\n", asked, shown(result));
    std::fflush(stdout);  // before the banner

    char directory[] = ".";
    ORLKInit(directory);
    std::strcpy(result, "untouched");
    const bool nullCell = ORLKAsk(nullptr, result, sizeof result, 100);
    std::printf("null cell: ask=%d result=%s\n", nullCell, shown(result));
    std::strcpy(result, "untouched");
    const bool noRoom = ORLKAsk(cell, result, 0, 100);
    std::printf("size 0: ask=%d result=%s\n", noRoom, result);
    const bool nullResult = ORLKAsk(cell, nullptr, 16, 100);
    std::printf("null result: ask=%d\n", nullResult);
    std::fflush(stdout);
    return 0;
}

int console() {
    char directory[] = ".";
    ORLKInit(directory);
    ORLKResponse(handler);
    char column[] = "B";
    char result[1024];
    const bool asked = ORLKAsk(Cell(column, 2), result, sizeof result, 10000);
    std::printf("ask=%d result=%s active=%s arrived=%d\n", asked, shown(result),
                GetActiveWindow() == nullptr ? "none" : "some", theSession->OLKResponse());
    std::fflush(stdout);
    return asked ? 0 : 2;
}

// The windowed program's own procedure: each tick is counted, told, and posts the next one, three
// in all; the socket notification reaches it behind the library's procedure.
bool socketSeen = false;
LRESULT CALLBACK windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTick) {
        std::printf("tick %d while waiting=%d\n", static_cast<int>(wParam),
                    !theSession->OLKResponse());
        std::fflush(stdout);
        if (wParam < 3) PostMessageA(hWnd, kTick, wParam + 1, 0);
        return 0;
    }
    if (message == WM_ORLK_SOCKET && WSAGETSELECTEVENT(lParam) == FD_READ) socketSeen = true;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

int windowed() {
    char directory[] = ".";
    ORLKInit(directory);
    theSession->setMessageMode(ORLK::MESSAGE_OFF);
    HWND window = show_new_window("AskChildWindow", windowProc);
    ORLKServer();
    PostMessageA(window, kTick, 1, 0);
    char cell[] = "C3";
    char result[64];
    const bool asked = ORLKAsk(cell, result, sizeof result, 10000);
    std::printf("ask=%d result=%s hooked=%s socket message reached the window=%d\n", asked,
                shown(result), theSession->hWnd == window ? "own window" : "other", socketSeen);
    std::fflush(stdout);
    DestroyWindow(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);

    // The hooked window is gone: the next ask receives on the library's own window.
    char other[] = "C4";
    const bool askedAgain = ORLKAsk(other, result, sizeof result, 10000);
    std::printf(
        "window gone: ask=%d result=%s hooked=%s\n", askedAgain, shown(result),
        theSession->hWnd != window && IsWindow(theSession->hWnd) ? "library window" : "other");
    std::fflush(stdout);
    return asked && askedAgain ? 0 : 2;
}

LRESULT CALLBACK quittingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTick) {
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

int quit() {
    char directory[] = ".";
    ORLKInit(directory);
    theSession->setMessageMode(ORLK::MESSAGE_OFF);
    HWND window = show_new_window("AskChildQuit", quittingProc);
    PostMessageA(window, kTick, 0, 0);
    char cell[] = "A1";
    char result[16] = "untouched";
    const auto start = std::chrono::steady_clock::now();
    const bool asked = ORLKAsk(cell, result, sizeof result, 10000);
    const auto waited = std::chrono::steady_clock::now() - start;
    MSG msg;
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) DispatchMessageA(&msg);
    std::printf("ask=%d result=%s before the time-out=%d quit=%d code=%d\n", asked, shown(result),
                waited < std::chrono::seconds(5), got == 0, static_cast<int>(msg.wParam));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "early") return early();
    if (mode == "console") return console();
    if (mode == "window") return windowed();
    if (mode == "quit") return quit();
    return 64;
}
