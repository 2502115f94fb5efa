// The receive path: replies from the spreadsheet side arrive as window messages on the window
// that was active when ORLKServer ran, whose procedure the library replaces with its own.
#include <cstdio>
#include <cstring>

#include "link/receive_path.h"
#include "orinlink/orlk.h"

void (*responseHandler)(char*, char*) = nullptr;

namespace {

// One reply text: at most 1023 bytes and the NUL that always ends it.
constexpr int kReceiveBufferSize = 1024;
constexpr int kMaxReplyBytes = kReceiveBufferSize - 1;

// Reads whatever waits on the socket into the buffer, datagram after datagram, until nothing is
// left, a read fails, or the 1023 bytes are used up. It never asks for 0 bytes: a zero-length
// read of a datagram socket would swallow the next datagram. Gives whether anything was waiting
// (an empty datagram counts). A datagram larger than the space left fills it and loses the rest.
bool read_waiting(SOCKET sock, char* buffer) {
    int filled = 0;
    bool gotDatagram = false;
    while (filled < kMaxReplyBytes) {
        const auto count = recv(sock, buffer + filled, kMaxReplyBytes - filled, 0);
        if (count < 0) {
            // Winsock fills the space with the start of a datagram too large for it, and fails.
            if (WSAGetLastError() == WSAEMSGSIZE) gotDatagram = true;
            break;
        }
        gotDatagram = true;
        if (count == 0) break;
        filled += static_cast<int>(count);
    }
    return gotDatagram;
}

// Reads what waits on `sock` and, when anything did, delivers it to the session. The buffer is
// zero-filled so the text always ends with a NUL. A notification that finds nothing to read is
// stale: Winsock posts one more after a pass that read several datagrams, and one for a refused
// earlier send. Delivering it would replace the last reply with an empty text and raise the flag
// for nothing.
bool deliver_from(ORLK& session, SOCKET sock) {
    char buffer[kReceiveBufferSize] = {};
    if (!read_waiting(sock, buffer)) return false;
    std::printf("buf=%s\n", buffer);
    std::fflush(stdout);
    session.lastResult = buffer;
    session.responseArrived = true;
    // A program that registered no handler still gets lastResult and the flag.
    if (responseHandler != nullptr) responseHandler(buffer, session.requestCell);
    return true;
}

// Not exported: only the hooked window calls it. Every message ends up at the window's previous
// procedure, with that procedure's result.
LRESULT CALLBACK ORLKWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ORLK* session = theSession;
    if (session == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_ORLK_SOCKET && WSAGETSELECTEVENT(lParam) == FD_READ) {
        deliver_from(*session, static_cast<SOCKET>(wParam));
    }
    return CallWindowProcA(reinterpret_cast<WNDPROC>(session->prevWndProc), hwnd, message, wParam,
                           lParam);
}

}  // namespace

namespace orlk::link {

void hook_window(ORLK& session, HWND window) {
    session.hWnd = window;
    session.prevWndProc = GetWindowLongPtrA(window, GWLP_WNDPROC);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ORLKWndProc));
    session.OLKWSAAsyncSelect();
    session.serverStarted = true;
}

bool deliver_waiting(ORLK& session) { return deliver_from(session, session.sock); }

}  // namespace orlk::link

void ORLKResponse(void (*handler)(char*, char*)) { responseHandler = handler; }

// Hooks the calling thread's active window, once. Without an active window nothing is hooked,
// and since the server counts as started, later calls do not try again.
void ORLKServer() {
    ORLK* session = theSession;
    if (session == nullptr || session->serverStarted) return;
    orlk::link::hook_window(*session, GetActiveWindow());
}
