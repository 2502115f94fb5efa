// orincc run as a process, with a stand-in compiler on PATH that records the arguments it gets;
// standard error and standard output are caught apart, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/command_line.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// environ is passed to posix_spawn, so the child inherits the PATH and test variables set just
// before each run.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// These are the blocks orincc writes to standard error, compared byte for byte. kObject is the
// object file that is passed when --gfx is not given.
const std::string kRule = "==========================================================\n";
const std::string kUsage = kRule + "  Please Input SourceFileName ( .c  or .cpp )\n" + kRule;
const std::string kWrongKind = kRule + "  Please Input CPP-file  \n" + kRule;
const std::string kObject = "C:/borland/bcc55/Lib/oringfx.obj";

// The value is set or overwritten in the test's own environment, which the children inherit.
void set_env(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// In text mode, so that the "\r\n" a Windows program writes for "\n" reads as "\n".
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the program with its standard output and error pointed at files; gives the status.
int run_redirected(const Args& argv, const fs::path& out, const fs::path& err) {
#if defined(_WIN32)
    // Handles are made inheritable, so the child can receive them as its standard output and error
    // through STARTF_USESTDHANDLES.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const fs::path& path) {
        // The share flags allow the files to be opened and read again while another handle is
        // still open.
        return CreateFileA(path.string().c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE outFile = open(out), errFile = open(err);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // Standard input stays the test's own.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    // The command line is built with the same quoting that WindowsCommandLine tests, so names with
    // blanks or quotes arrive as one argument.
    std::string line = orlk::os::windows_command_line(argv);
    PROCESS_INFORMATION process{};
    // Under a busy Wine a start can fail for a moment; the harness tries again, orincc itself
    // is not what is tested here.
    BOOL started = FALSE;
    // At most five attempts, 200 ms apart.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        started = CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process);
    }
    // The error is read before CloseHandle can overwrite it.
    const DWORD startError = started ? 0 : GetLastError();
    // The parent's copies are closed. The child holds its own inherited handles.
    CloseHandle(outFile);
    CloseHandle(errFile);
    if (!started) {
        std::fprintf(stderr, "CreateProcessA failed: error %lu\n", startError);
        // -1 cannot be mistaken for the 0 or 1 that the tests expect from orincc.
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
#else
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child only, truncated and created with mode 0600.
    // Standard input is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    // posix_spawn takes char* arguments. The strings in argv outlive the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a usable path. PATH only affects what
    // orincc itself finds.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// compilerRan comes from whether the record file exists after the run. compilerArgs holds one
// argument per recorded line.
struct Outcome {
    int status = -1;
    std::string err;
    std::string out;
    bool compilerRan = false;
    Args compilerArgs;
};

class Orincc : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random suffix keeps concurrent test processes out of each other's directory.
        dir_ = fs::temp_directory_path() / ("orincc_test_" + std::to_string(random()));
        // The "empty" directory serves as a PATH with no compiler in it.
        fs::create_directories(dir_ / "empty");
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        // These variables are for the compiler on PATH: where it writes its arguments, and the
        // status it exits with.
        set_env("ORINCC_TEST_RECORD", (dir_ / "record.txt").string());
        set_env("ORINCC_TEST_EXIT", "0");
    }
    void TearDown() override {
        set_env("PATH", savedPath_);
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ignored);
    }

    // Runs orincc with the stand-in compiler as the only program on PATH, or with nothing on
    // PATH when withCompiler is false.
    Outcome run(const Args& args, bool withCompiler = true) {
        // PATH is changed only for the duration of the child run and is restored at once after it.
        set_env("PATH", (withCompiler ? fs::path(ORINCC_FAKE_COMPILER_DIR) : dir_ / "empty")
                            .make_preferred()
                            .string());
        Args argv{ORINCC_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        Outcome outcome;
        // Fresh files for every run: under Wine the handles of a finished run may still be
        // open for a moment, and reopening the same file then fails.
        const std::string n = std::to_string(++runs_);
        // For example, the third run writes to out3.txt and err3.txt.
        const fs::path outFile = dir_ / ("out" + n + ".txt"), errFile = dir_ / ("err" + n + ".txt");
        outcome.status = run_redirected(argv, outFile, errFile);
        set_env("PATH", savedPath_);
        outcome.out = read_file(outFile);
        outcome.err = read_file(errFile);
        const fs::path record = dir_ / "record.txt";
        // The record is deleted at the end of run, so its existence always refers to this run
        // alone.
        outcome.compilerRan = fs::exists(record);
        std::ifstream in(record, std::ios::binary);
        for (std::string line; std::getline(in, line);) outcome.compilerArgs.push_back(line);
        in.close();
        fs::remove(record);
        return outcome;
    }

    fs::path dir_;
    std::string savedPath_;
    int runs_ = 0;
};

// Expected standard error for a compile. With shown "bcc32 prog.cpp X", source "prog.cpp" and base
// "prog", the middle line reads "  Compile     prog.cpp ------------> prog.exe " followed by a
// newline.
std::string compile_block(const std::string& shown, const std::string& source,
                          const std::string& base) {
    return shown + "\n" + kRule + "  Compile     " + source + " ------------> " + base + ".exe \n" +
           kRule;
}

// k53 is 49 + 4 = 53 characters and is accepted. k54 has 54 characters and is refused with the
// usage block.
const std::string k53 = std::string(49, 'n') + ".cpp";
const std::string k54 = std::string(50, 'n') + ".cpp";

struct RefusalCase {
    const char* what;
    Args args;
    // A reference is enough because every case points at one of the namespace-level constant
    // strings.
    const std::string& block;
};

TEST_F(Orincc, RefusesWithItsBlockStatusZeroAndRunsNothing) {
    const RefusalCase cases[] = {
        {"no argument", {}, kUsage},
        {"two arguments", {"a.cpp", "b.cpp"}, kUsage},
        {"three arguments", {"a.cpp", "b.cpp", "c.cpp"}, kUsage},
        {"C source", {"prog.c"}, kWrongKind},
        {"upper-case CPP", {"PROG.CPP"}, kWrongKind},
        {"empty name", {""}, kWrongKind},
        {"54 characters", {k54}, kUsage},
        {"too long and not C++", {std::string(60, 'x') + ".c"}, kWrongKind},
        {"--gfx without its path", {"--gfx"}, kUsage},
        {"--gfx without a source", {"--gfx", "x.obj"}, kUsage},
        {"--gfx with an empty path", {"--gfx", "", "prog.cpp"}, kUsage},
        {"--gfx and two sources", {"--gfx", "x.obj", "a.cpp", "b.cpp"}, kUsage},
        {"--gfx after the source", {"prog.cpp", "--gfx", "x.obj"}, kUsage},
        {"--gfx and a C source", {"--gfx", "x.obj", "prog.c"}, kWrongKind},
    };
    // A refusal ends with status 0, writes its block only to standard error and never starts the
    // compiler.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, c.block);
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(o.compilerRan);
    }
}

struct CompileCase {
    const char* what;
    Args args;
    std::string shown;
    std::string source;
    std::string base;
    Args compilerArgs;
};

TEST_F(Orincc, ShowsTheCommandRunsTheCompilerAndEndsWithOne) {
    // The blank in the path must reach the compiler as part of one argument.
    const std::string gfx = "D:/gfx lib/oringfx.obj";
    // Shell characters arrive unchanged, so the name is never interpreted by a shell.
    const std::string shell = "a;b$(x)`y`'q'&|<>.cpp";
    const CompileCase cases[] = {
        {"plain",
         {"prog.cpp"},
         "bcc32 prog.cpp " + kObject,
         "prog.cpp",
         "prog",
         {"prog.cpp", kObject}},
        {"text after .cpp",
         {"a.cpp.txt"},
         "bcc32 a.cpp.txt " + kObject,
         "a.cpp.txt",
         "a.cpp",
         {"a.cpp.txt", kObject}},
        {"directory part",
         {"src\\prog.cpp"},
         "bcc32 src\\prog.cpp " + kObject,
         "src\\prog.cpp",
         "src\\prog",
         {"src\\prog.cpp", kObject}},
        {"blank in the name",
         {"my prog.cpp"},
         "bcc32 my prog.cpp " + kObject,
         "my prog.cpp",
         "my prog",
         {"my prog.cpp", kObject}},
        {"shell characters",
         {shell},
         "bcc32 " + shell + " " + kObject,
         shell,
         shell.substr(0, shell.size() - 4),
         {shell, kObject}},
        {"quote in the name",
         {"say\"hi\".cpp"},
         "bcc32 say\"hi\".cpp " + kObject,
         "say\"hi\".cpp",
         "say\"hi\"",
         {"say\"hi\".cpp", kObject}},
        {"only the extension", {".cpp"}, "bcc32 .cpp " + kObject, ".cpp", "", {".cpp", kObject}},
        {"53 characters",
         {k53},
         "bcc32 " + k53 + " " + kObject,
         k53,
         std::string(49, 'n'),
         {k53, kObject}},
        {"--gfx",
         {"--gfx", gfx, "prog.cpp"},
         "bcc32 prog.cpp " + gfx,
         "prog.cpp",
         "prog",
         {"prog.cpp", gfx}},
        {"--gfx with 53 characters",
         {"--gfx", "g.obj", k53},
         "bcc32 " + k53 + " g.obj",
         k53,
         std::string(49, 'n'),
         {k53, "g.obj"}},
    };
    // Every compile ends with status 1. The compiler sees exactly the source and the object file.
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, compile_block(c.shown, c.source, c.base));
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(o.compilerRan);
        EXPECT_EQ(o.compilerArgs, c.compilerArgs);
    }
}

TEST_F(Orincc, EndsWithOneWhateverTheCompilerGives) {
    // The compiler's exit status is varied, and orincc's status stays 1 each time.
    for (const char* compilerStatus : {"0", "1", "2", "7"}) {
        SCOPED_TRACE(compilerStatus);
        set_env("ORINCC_TEST_EXIT", compilerStatus);
        const Outcome o = run({"prog.cpp"});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.compilerRan);
        EXPECT_EQ(o.err, compile_block("bcc32 prog.cpp " + kObject, "prog.cpp", "prog"));
    }
}

TEST_F(Orincc, MissingCompilerIsNamedOnStandardError) {
    // With an empty PATH directory, the compile block is still printed before the not-found line.
    const Outcome o = run({"prog.cpp"}, false);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, compile_block("bcc32 prog.cpp " + kObject, "prog.cpp", "prog") +
                         "bcc32 was not found on PATH\n");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(o.compilerRan);
}

#if !defined(_WIN32)
// SIGINT and SIGTERM sent to orincc alone (as kill or a supervisor sends them, not a terminal
// to the whole group) reach the compiler it waits for; orincc ends after the compiler, by the
// same signal.
TEST_F(Orincc, PassesSigintAndSigtermOnToTheCompilerAndEndsWithIt) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const fs::path signalRecord = dir_ / "signal.txt";
        // The compiler sleeps long enough to still be running when the signal arrives.
        set_env("ORINCC_TEST_SLEEP", "60");
        set_env("ORINCC_TEST_SIGNAL_RECORD", signalRecord.string());
        set_env("PATH", ORINCC_FAKE_COMPILER_DIR);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char program[] = ORINCC_PROGRAM;
        char source[] = "prog.cpp";
        char* argv[] = {program, source, nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child already has its copy of the environment, so PATH can be restored at once. The
        // sleep is unset so that later runs do not wait.
        set_env("PATH", savedPath_);
        unsetenv("ORINCC_TEST_SLEEP");
        ASSERT_EQ(spawned, 0);

        // The stand-in writes its record once its handlers are in place.
        const fs::path record = dir_ / "record.txt";
        // Polls up to 2000 times at 10 ms, about 20 seconds, for the record that shows the
        // compiler's handlers are in place.
        for (int i = 0; i < 2000 && !fs::exists(record); ++i) usleep(10000);
        ASSERT_TRUE(fs::exists(record));
        // The signal goes to orincc's pid alone, not to a process group.
        ASSERT_EQ(kill(pid, signal), 0);

        int status = 0;
        pid_t waited = 0;
        // Polls without blocking for up to about 20 seconds.
        for (int i = 0; i < 2000 && (waited = waitpid(pid, &status, WNOHANG)) == 0; ++i) {
            usleep(10000);
        }
        // A hung orincc is killed and reaped, so no process outlives the test.
        if (waited == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "orincc did not end";
        }
        // orincc must die from the same signal, not simply exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // The compiler records the signal number it received, followed by a newline.
        EXPECT_EQ(read_file(signalRecord), std::to_string(signal) + "\n");
        EXPECT_EQ(read_file(dir_ / "err.txt"),
                  compile_block("bcc32 prog.cpp " + kObject, "prog.cpp", "prog"));
        // Both records are removed so that the next signal's checks start without them.
        fs::remove(record);
        fs::remove(signalRecord);
    }
}
#endif

TEST_F(Orincc, HelpNamesTheObjectOptionOnStandardError) {
    const Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(o.compilerRan);
    // rfind with position 0 matches only at the start, so the help text must begin with the rule.
    EXPECT_EQ(o.err.rfind(kRule, 0), 0u);
    EXPECT_NE(o.err.find("--gfx"), std::string::npos);
    EXPECT_NE(o.err.find(kObject), std::string::npos);
    // The help text names the length limit.
    EXPECT_NE(o.err.find("53"), std::string::npos);
}

struct QuoteCase {
    const char* argument;
    const char* quoted;
};

TEST(WindowsCommandLine, QuotesAsTheRuntimeSplitsIt) {
    // Quoting is added only when an argument is empty or contains a blank, tab or quote.
    // Backslashes are doubled only before a quote or before the closing quote.
    const QuoteCase cases[] = {
        {"bcc32", "bcc32"},
        {"src\\prog.cpp", "src\\prog.cpp"},
        {"", "\"\""},
        {"my prog.cpp", "\"my prog.cpp\""},
        {"tab\there", "\"tab\there\""},
        {"say\"hi\"", "\"say\\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"dir with blank\\", "\"dir with blank\\\\\""},
        {"dir with blank\\\\", "\"dir with blank\\\\\\\\\""},
        {"back\\slash inside", "\"back\\slash inside\""},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(orlk::os::quote_windows_argument(c.argument), c.quoted);
    }
    // Only the argument with a blank is quoted, and the arguments are joined by single spaces.
    EXPECT_EQ(orlk::os::windows_command_line({"bcc32", "my prog.cpp", "C:/x.obj"}),
              "bcc32 \"my prog.cpp\" C:/x.obj");
}

}  // namespace
