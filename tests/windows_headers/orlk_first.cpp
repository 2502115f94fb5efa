// orinlink's header first, then the full <windows.h>.
// clang-format off
#include <orinlink/orlk.h>
#include <windows.h>
// clang-format on

#include "user_calls.h"

int main() { return run_user_calls("orlk.h first"); }
