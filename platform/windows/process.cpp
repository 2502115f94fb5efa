#include "platform/process.h"

#include <windows.h>

#include "platform/command_line.h"

namespace orlk::os {

int run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::string line = windows_command_line(argv);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No application name: the first word of the line is looked up as the command interpreter
    // would, in the usual directories and then along PATH, with ".exe" added.
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL known = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(code) : -1;
}

}  // namespace orlk::os
