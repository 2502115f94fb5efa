// Hands one datagram text to the session socket, addressed to the spreadsheet side.
#ifndef ORINLINK_PROTOCOL_DATAGRAM_H
#define ORINLINK_PROTOCOL_DATAGRAM_H

#include <string_view>

#include "orinlink/orlk.h"
#include "platform/console_text.h"

namespace orlk::protocol {

// Prints the confirmation when the message mode is exactly MESSAGE_ON, then sends the text
// bytes without a terminating NUL. Nothing of the network's answer is examined.
void confirm_and_send(ORLK& session, orlk::text::Id confirmation, std::string_view datagram);

}  // namespace orlk::protocol

#endif  // ORINLINK_PROTOCOL_DATAGRAM_H
