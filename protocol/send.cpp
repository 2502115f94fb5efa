// Values sent under a send number: s@NUMBER@VALUE.
#include "protocol/datagram.h"

using orlk::protocol::confirm_and_send;
using orlk::text::Id;

// A failed port_check sends nothing and returns false; number 3 with 7 goes out as s@3@7.
bool ORLK::OLKSend(int number, int value) {
    if (!port_check()) return false;
    confirm_and_send(*this, Id::IntSent, OLKGetSendKey(number) + toString(value));
    return true;
}

bool ORLK::OLKSend(int number, double value) {
    if (!port_check()) return false;
    confirm_and_send(*this, Id::DoubleSent, OLKGetSendKey(number) + toString(value));
    return true;
}

bool ORLK::OLKSend(int number, char* value) {
    // A null text returns false before port_check runs.
    if (value == nullptr || !port_check()) return false;
    confirm_and_send(*this, Id::TextSent, OLKGetSendKey(number) + value);
    return true;
}
