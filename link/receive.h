// The receive path: replies from the spreadsheet side arrive as window messages on the window
// that was active when ORLKServer ran, whose procedure the library replaces with its own.
#ifndef ORINLINK_LINK_RECEIVE_H
#define ORINLINK_LINK_RECEIVE_H

#include "orinlink/orlk.h"

namespace orlk::link {

// Hooks the calling thread's active window for the session and registers the session's socket
// with it, once per session.
void start_server(ORLK& session);

}  // namespace orlk::link

#endif  // ORINLINK_LINK_RECEIVE_H
