// Starting an outside program by name with an argument list, without a command interpreter, so
// that blanks and shell characters in the arguments reach the program as they are.
#ifndef ORINLINK_PLATFORM_PROCESS_H
#define ORINLINK_PLATFORM_PROCESS_H

#include <string>
#include <vector>

namespace orlk::os {

// How a run of an outside program ended.
struct ProgramRun {
    enum class Outcome {
        NotFound,    // no program of that name along PATH
        NotStarted,  // found, but it could not be started
        Exited,      // it ran to its end; status is its exit status
        Killed,      // a signal ended it (POSIX); status is the signal's number
    };
    Outcome outcome = Outcome::NotStarted;
    int status = 0;
    // An interruption reached this process while the program ran: SIGINT or SIGTERM on POSIX
    // (interruption is the signal's number), a console control event on Windows (Ctrl+C,
    // Ctrl+Break, the console closing; interruption is the event).
    bool interrupted = false;
    int interruption = 0;
};

// Runs argv[0], found through PATH, with the arguments argv (argv[0] included), inheriting the
// standard streams, and waits for it. Nothing is printed.
//
// While it runs, an interruption of this process reaches the program too and this process waits
// for the program's end: on POSIX SIGINT and SIGTERM are passed on to it (unless this process
// ignores them); on Windows the program shares the console, which gives it the same control
// event, and this process's handler waits for it to end.
ProgramRun run_program(const std::vector<std::string>& argv);

// Ends this process as the interruption would have ended it without run_program's handling:
// by the same signal on POSIX, with STATUS_CONTROL_C_EXIT on Windows.
[[noreturn]] void end_by_interruption(int interruption);

}  // namespace orlk::os

#endif  // ORINLINK_PLATFORM_PROCESS_H
