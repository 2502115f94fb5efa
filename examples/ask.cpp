// Fills a few cells, then asks for one and waits for the answer: a console program, no window.
//
//   ask [DIRECTORY] [TIMEOUT_MS]
//
// ORLKAsk sends the request and waits, up to the time-out, until the answer is in; the library
// receives it on a hidden window of its own, so the program needs no window and no message loop.
// A spreadsheet side (orinsheet, or any program answering on UDP 127.0.0.1:5000) must run.
#include <orlk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : ".";
    const int timeoutMs = argc > 2 ? std::atoi(argv[2]) : 2000;

    ORLKInit(directory.data());
    theSession->setMessageMode(ORLK::MESSAGE_OFF);  // only the reply's lines, no confirmation

    // A price, a quantity and their total in row 8.
    char label[] = "total", column[] = "D";
    ORLKInput(label, Cell(column, 8));
    column[0] = 'E';
    ORLKInput(12.5, Cell(column, 8));
    column[0] = 'F';
    ORLKInput(4, Cell(column, 8));
    column[0] = 'G';
    ORLKInput(12.5 * 4, Cell(column, 8));

    char answer[64];  // a longer answer would be cut to 63 bytes and a NUL
    if (!ORLKAsk(Cell(column, 8), answer, sizeof answer, timeoutMs)) {
        std::printf("no answer within %d ms\n", timeoutMs);
        return 2;
    }
    std::printf("G8 = %s\n", answer);
    return 0;
}
