// A user program run as a child process by receive_process_test, so that it starts without a
// session:
//   receive_child early      calls the exported functions before ORLKInit, registers its
//                            handler before ORLKInit, then gets a reply through it
//   receive_child nowindow   calls ORLKServer while no window is active
// A reply is a datagram that the program sends to its own port 4999.
#include <cstdio>
#include <cstring>
#include <string>

#include "orinlink/orlk.h"
#include "tests/support/udp_peer.h"
#include "tests/support/window.h"

namespace {

bool handled = false;

void handler(char* text, char* cell) {
    std::printf("handler: %s %s\n", text, cell);
    std::fflush(stdout);
    handled = true;
}

LRESULT CALLBACK windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

// Dispatches messages until a reply was delivered, for at most about a second.
void pump() {
    pump_until([] { return theSession->OLKResponse(); }, 1000);
}

int early() {
    ORLKResponse(handler);
    char text[] = "t", cell[] = "A1", name[] = "model.xv3";
    char buffer[16] = "untouched";
    ORLKServer();
    ORLKRequest(cell);
    const bool sent[] = {ORLKSend(1, 1), ORLKSend(1, 1.5), ORLKSend(1, text)};
    ORLKInput(1, cell);
    ORLKInput(1.5, cell);
    ORLKInput(text, cell);
    ORLKGetLastResult(buffer);
    const bool model = ORLKReadXV3(name) != nullptr;
    std::printf("before init: send=%d%d%d model=%d buffer=%s session=%d\n", sent[0], sent[1],
                sent[2], model, buffer, theSession != nullptr);
    std::fflush(stdout);

    char directory[] = ".";
    ORLKInit(directory);
    theSession->setMessageMode(ORLK::MESSAGE_OFF);
    show_new_window("ReceiveChild", windowProc);
    ORLKServer();
    char column[] = "B";
    ORLKRequest(Cell(column, 2));
    UdpPeer self(0);
    self.send_to(4999, "hello");
    pump();
    return handled ? 0 : 2;
}

int no_window() {
    char directory[] = ".";
    ORLKInit(directory);
    ORLKResponse(handler);
    ORLKServer();
    HWND window = show_new_window("ReceiveChild", windowProc);
    ORLKServer();
    const bool hooked =
        GetWindowLongPtrA(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&windowProc);
    std::printf("hooked=%s\n", hooked ? "yes" : "no");
    UdpPeer self(0);
    self.send_to(4999, "x");
    pump();
    std::printf("arrived=%s\n", theSession->OLKResponse() ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "early") return early();
    if (mode == "nowindow") return no_window();
    return 64;
}
