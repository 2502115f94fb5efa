// A user program built on the library, run by sheet_link_test against a real orinsheet on port
// 5000: it sends and enters values, then requests cells and prints each answer as
// "CELL=TEXT", or "CELL: no answer".
#include <cstdio>
#include <string>

#include "orinlink/orlk.h"
#include "tests/support/window.h"

namespace {

LRESULT CALLBACK windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

std::string handled;

void handler(char* text, char* cell) { handled = std::string(cell) + " handled " + text; }

// Requests the cell and dispatches window messages until its answer came, for a few seconds.
void ask(const char* name) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "%s", name);
    ORLKRequest(cell);
    pump_until([] { return theSession->OLKResponse(); }, 5000);
    if (theSession->OLKResponse()) {
        char result[1024];
        ORLKGetLastResult(result);
        std::printf("%s=%s\n", name, result);
    } else {
        std::printf("%s: no answer\n", name);
    }
    std::fflush(stdout);
}

}  // namespace

int main() {
    char directory[] = ".";
    ORLKInit(directory);
    theSession->setMessageMode(ORLK::MESSAGE_OFF);
    show_new_window("SheetLinkChild", windowProc);
    ORLKServer();
    ORLKResponse(handler);

    char three[] = "three", atSigns[] = "a@b@c", b7[] = "B7", column[] = "C";
    ORLKSend(1, 42);
    ORLKSend(1, 2.5);
    ORLKSend(1, three);
    ORLKInput(atSigns, b7);
    ORLKInput(-1.005, Cell(column, 3));
    ORLKInput(7, Cell(column, 4));
    for (const char* cell : {"A1", "A2", "A3", "B7", "C3", "C4", "Z9", "A4"}) ask(cell);
    std::printf("%s\n", handled.c_str());
    return 0;
}
