// The receive path as the library's own calls use it: ORLKServer and OLKAsk hook a window with
// the same steps, and OLKAsk delivers what waits on the socket without a notification.
#ifndef ORINLINK_LINK_RECEIVE_PATH_H
#define ORINLINK_LINK_RECEIVE_PATH_H

#include "orinlink/orlk.h"

namespace orlk::link {

// ORLKServer's steps on the given window: puts the library's procedure in front of the window's
// own, registers the session socket with the window and marks the receive path as started. With
// a null window the calls fail and nothing is hooked, yet the path counts as started.
void hook_window(ORLK& session, HWND window);

// Reads what waits on the session socket and delivers it as a reply is delivered: the "buf="
// line, lastResult, responseArrived and the response handler. Gives whether anything was there.
bool deliver_waiting(ORLK& session);

}  // namespace orlk::link

#endif  // ORINLINK_LINK_RECEIVE_PATH_H
