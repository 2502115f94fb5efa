#include "tests/support/child.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace {

#if defined(_WIN32)

// One argument for the command interpreter: in double quotes when it holds a blank or is empty.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    return "\"" + arg + "\"";
}

ChildResult run_line(const std::vector<std::string>& argv, const ChildOptions& options) {
    std::string line;
    for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + quoted(arg);
    if (!options.errorFile.empty()) line += " 2>" + quoted(options.errorFile);
    // cmd /c drops the first and the last quote of a line that starts with one: a pair around
    // the whole line keeps the arguments' own.
    if (line.find('"') != std::string::npos) line = "\"" + line + "\"";
    for (const std::string& entry : options.environment) _putenv(entry.c_str());
    ChildResult result;
    // Text mode: the child's "\r\n" line ends (its stdout is in text mode) are read as "\n".
    std::FILE* pipe = popen(line.c_str(), "rt");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

#else

bool same_name(const std::string& a, const std::string& b) {
    const std::size_t end = a.find('=');
    return b.compare(0, end + 1, a, 0, end + 1) == 0;
}

// Adds `entry` to `env`, in place of an entry of the same name.
void put(std::vector<std::string>& env, const std::string& entry) {
    for (std::string& e : env) {
        if (same_name(e, entry)) {
            e = entry;
            return;
        }
    }
    env.push_back(entry);
}

// The test's environment with LC_ALL=C, then the options' entries, each replacing its name.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    put(env, "LC_ALL=C");
    for (const std::string& entry : extra) put(env, entry);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

ChildResult run_spawned(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildResult result;
    int out[2];
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!options.errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, options.errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    std::vector<std::string> args = argv, env = child_environment(options.environment);
    std::vector<char*> argp = pointers(args), envp = pointers(env);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", argp[0], std::strerror(spawned));
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
        if (n > 0) result.out.append(buffer, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    close(out[0]);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

#endif

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
#if defined(_WIN32)
    return run_line(argv, options);
#else
    return run_spawned(argv, options);
#endif
}
