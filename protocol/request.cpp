// Requests for a cell's content and the result that the receive path stored.
#include <cstring>

#include "protocol/datagram.h"

using orlk::text::Id;

// requestCell holds 7 bytes and a NUL: a longer name still goes out whole in the datagram but
// is kept cut to its first 7 bytes.
void ORLK::OLKRequest(char* cell) {
    if (cell == nullptr) return;
    std::memset(requestCell, 0, sizeof requestCell);
    std::strncpy(requestCell, cell, sizeof requestCell - 1);
    orlk::protocol::confirm_and_send(*this, Id::RequestSent, OLKGetRequestKey() + cell);
    responseArrived = false;
}

std::string ORLK::OLKGetLastResult() { return lastResult; }
