// Line output on standard output: every line ended and flushed at once, so the console shows
// the library's lines in order with whatever the program and other processes print.
#ifndef ORINLINK_PLATFORM_CONSOLE_OUT_H
#define ORINLINK_PLATFORM_CONSOLE_OUT_H

#include <initializer_list>
#include <string_view>

namespace orlk::console {

// Writes the pieces one after another, then an end-of-line, then flushes.
void line(std::initializer_list<std::string_view> pieces);

}  // namespace orlk::console

#endif  // ORINLINK_PLATFORM_CONSOLE_OUT_H
