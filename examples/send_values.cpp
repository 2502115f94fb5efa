// Sends an int, a real and a text under send numbers, then fills a small table of cells.
//
//   send_values [DIRECTORY]
//
// A spreadsheet side (orinsheet, or any listener on UDP 127.0.0.1:5000) receives the datagrams.
#include <orlk.h>

#include <string>

int main(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : ".";
    ORLKInit(directory.data());

    // orinsheet puts a value sent under number N below the last value of column N (5 = E).
    ORLKSend(5, 42);
    ORLKSend(6, 3.14159);
    char greeting[] = "hello, sheet";
    ORLKSend(7, greeting);

    // A small table: names in column A, squares in column B, halves in column C.
    theSession->setMessageMode(ORLK::MESSAGE_OFF);
    char columnA[] = "A";
    char columnB[] = "B";
    char columnC[] = "C";
    for (int row = 1; row <= 5; ++row) {
        std::string name = "row " + std::to_string(row);
        ORLKInput(name.data(), Cell(columnA, row));
        ORLKInput(row * row, Cell(columnB, row));
        ORLKInput(row / 2.0, Cell(columnC, row));
    }
    return 0;
}
