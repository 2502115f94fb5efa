// Values entered into a named cell: i@CELL@VALUE. Input makes no port check.
#include "protocol/datagram.h"

using orlk::protocol::confirm_and_send;
using orlk::text::Id;

// A null cell sends nothing; 5 into B2 goes out as i@B2@5.
void ORLK::OLKInput(int value, char* cell) {
    if (cell == nullptr) return;
    confirm_and_send(*this, Id::CellEntered, OLKGetInputKey(cell) + toString(value));
}

void ORLK::OLKInput(double value, char* cell) {
    if (cell == nullptr) return;
    confirm_and_send(*this, Id::CellEntered, OLKGetInputKey(cell) + toString(value));
}

// The text goes out unchanged, any @ in it included.
void ORLK::OLKInput(char* value, char* cell) {
    if (value == nullptr || cell == nullptr) return;
    confirm_and_send(*this, Id::CellEntered, OLKGetInputKey(cell) + value);
}
