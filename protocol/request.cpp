// Requests for a cell's content and the result that the receive path stored.
#include <cstring>

#include "platform/console_out.h"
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

// The caller's buffer must hold the result and its NUL; 1024 bytes always suffice.
void ORLKGetLastResult(char* buffer) {
    if (theSession == nullptr || buffer == nullptr) return;
    const std::string result = theSession->OLKGetLastResult();
    orlk::console::line({"result_std=", result});
    std::memcpy(buffer, result.c_str(), result.size() + 1);
}
