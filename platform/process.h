// Starting an outside program by name with an argument list, without a command interpreter, so
// that blanks and shell characters in the arguments reach the program as they are.
#ifndef ORINLINK_PLATFORM_PROCESS_H
#define ORINLINK_PLATFORM_PROCESS_H

#include <string>
#include <vector>

namespace orlk::os {

// Runs argv[0], found through PATH, with the arguments argv (argv[0] included), inheriting the
// standard streams, and waits for it. Gives its exit status, or -1 when it could not be started
// (nothing is printed either way).
int run_program(const std::vector<std::string>& argv);

}  // namespace orlk::os

#endif  // ORINLINK_PLATFORM_PROCESS_H
