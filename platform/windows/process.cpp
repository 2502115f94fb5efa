#include "platform/process.h"

#include <windows.h>

#include <atomic>

#include "platform/command_line.h"

namespace orlk::os {

namespace {

// What Windows gives a process that Ctrl+C ended.
constexpr DWORD kControlCExit = 0xC000013AUL;

std::atomic<HANDLE> runningChild{nullptr};
std::atomic<bool> interrupted{false};
std::atomic<DWORD> interruption{0};

// The program shares the console and receives the same event; without this handler this
// process would end at once and leave it running. It waits for the program instead (the
// system ends this process after the handler anyway when the console closes).
BOOL WINAPI wait_for_program(DWORD event) {
    interruption = event;
    interrupted = true;
    const HANDLE child = runningChild;
    if (child != nullptr) WaitForSingleObject(child, INFINITE);
    return TRUE;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv) {
    ProgramRun run;
    if (argv.empty()) return run;
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::string line = windows_command_line(argv);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    interrupted = false;
    SetConsoleCtrlHandler(wait_for_program, TRUE);
    // No application name: the first word of the line is looked up as the command interpreter
    // would, in the usual directories and then along PATH, with ".exe" added.
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        SetConsoleCtrlHandler(wait_for_program, FALSE);
        run.outcome = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? ProgramRun::Outcome::NotFound
                          : ProgramRun::Outcome::NotStarted;
        return run;
    }
    runningChild = process.hProcess;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) {
        run.outcome = ProgramRun::Outcome::Exited;
        run.status = static_cast<int>(code);
    }
    SetConsoleCtrlHandler(wait_for_program, FALSE);
    runningChild = nullptr;
    CloseHandle(process.hProcess);
    run.interrupted = interrupted;
    run.interruption = static_cast<int>(interruption.load());
    return run;
}

void end_by_interruption(int) { ExitProcess(kControlCExit); }

}  // namespace orlk::os
