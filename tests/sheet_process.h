// A running orinsheet (or any program) with its output lines collected as they come.
#ifndef ORINLINK_TESTS_SHEET_PROCESS_H
#define ORINLINK_TESTS_SHEET_PROCESS_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class Process {
public:
    // Starts the program with these arguments (no shell) in the given directory.
    Process(const std::vector<std::string>& argv, const std::string& directory);
    // Kills and reaps the program if it still runs.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Waits for the next standard output line that contains `part`, and returns it.
    std::optional<std::string> wait_out(const std::string& part, int timeoutMs = 10000);
    // Waits until standard error has a line that contains `part`, and returns it.
    std::optional<std::string> wait_err(const std::string& part, int timeoutMs = 10000);
    // Reads what is there within timeoutMs, then returns every line of each stream so far.
    const std::vector<std::string>& out_lines(int timeoutMs = 0);
    const std::vector<std::string>& err_lines(int timeoutMs = 0);

    void signal(int number);
    // The exit status, or 128 + the signal's number when a signal ended it; -1 on timeout.
    int wait_exit(int timeoutMs = 10000);

private:
    struct Stream {
        int fd = -1;
        std::string pending;
        std::vector<std::string> lines;
        std::size_t seen = 0;  // lines already matched by wait_*
    };
    std::optional<std::string> wait_line(Stream& s, const std::string& part, int timeoutMs);
    // Moves what is readable within timeoutMs into the streams' lines; false once both closed.
    bool pump(int timeoutMs);

    pid_t pid_ = -1;
    int status_ = -1;
    Stream out_, err_;
};

// Runs orinsheet serve --port 0 with the extra arguments (and --http 0 unless they name --http)
// and reads the port from its listening line.
struct Sheet {
    Sheet(const std::string& directory, const std::vector<std::string>& extra = {});
    Process process;
    int port = 0;
};

// A fresh directory under the temporary directory, removed with everything in it at the end.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

#endif
