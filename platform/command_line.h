// A Windows process receives one command line, which its runtime splits into arguments again.
// These helpers build the line so that the split gives back exactly the arguments we meant.
#ifndef ORINLINK_PLATFORM_COMMAND_LINE_H
#define ORINLINK_PLATFORM_COMMAND_LINE_H

#include <string>
#include <string_view>
#include <vector>

namespace orlk::os {

// One argument as the MSVC runtime and CommandLineToArgvW read it back: left alone when it is
// not empty and holds no blank, tab, line end or quote; otherwise quoted, with a quote escaped
// by a backslash and the backslashes before a quote (or before the closing quote) doubled.
std::string quote_windows_argument(std::string_view argument);

// The arguments quoted one by one and joined by single blanks.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace orlk::os

#endif  // ORINLINK_PLATFORM_COMMAND_LINE_H
