// A lean <windows.h> first (the program's own WIN32_LEAN_AND_MEAN), then orinlink's header,
// then the headers that the lean <windows.h> leaves out.
// clang-format off
#define WIN32_LEAN_AND_MEAN
#define PROGRAM_WANTS_LEAN
#include <windows.h>
#include <orinlink/orlk.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>
// clang-format on

#include "user_calls.h"

int main() { return run_user_calls("lean windows.h first"); }
