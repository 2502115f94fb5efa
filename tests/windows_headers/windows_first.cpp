// The full <windows.h> first, which brings Winsock 1's <winsock.h>, then orinlink's header.
// clang-format off
#include <windows.h>
#include <orinlink/orlk.h>
// clang-format on

#include "user_calls.h"

int main() { return run_user_calls("windows.h first"); }
