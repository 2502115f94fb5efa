// <winsock2.h> and <windows.h> first, in the order Winsock 2 asks for, then orinlink's header.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <orinlink/orlk.h>
// clang-format on

#include "user_calls.h"

int main() { return run_user_calls("winsock2.h first"); }
