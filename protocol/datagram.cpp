/*
 * Every datagram of the session leaves through here. It prints the optional confirmation first and
 * then makes one sendto on the session socket to yourAddr.
 */
#include "protocol/datagram.h"

namespace orlk::protocol {

void confirm_and_send(ORLK& session, orlk::text::Id confirmation, std::string_view datagram) {
    if (session.getMessageMode() == ORLK::MESSAGE_ON) {
        session.Message(std::string(orlk::text::get(confirmation)));
    }
    sendto(session.sock, datagram.data(), static_cast<int>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&session.yourAddr), sizeof session.yourAddr);
}

}  // namespace orlk::protocol
