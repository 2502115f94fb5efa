// orincc: compiles one user source file with bcc32 together with the graphics library's object
// file, and tells which executable comes out. Everything it says goes to standard error. An
// interruption (Ctrl+C, SIGINT, SIGTERM) reaches the compiler too, and the driver ends after it.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/command.h"
#include "platform/process.h"

namespace {

constexpr const char* kRule = "==========================================================\n";

void show_block(const char* line) {
    std::fprintf(stderr, "%s", kRule);
    std::fprintf(stderr, "%s", line);
    std::fprintf(stderr, "%s", kRule);
}

void show_help() {
    std::fprintf(stderr, "%s", kRule);
    std::fprintf(stderr, "  orincc [--gfx ObjectFile] SourceFileName.cpp\n");
    std::fprintf(stderr, "    Compiles the source file with bcc32 together with the graphics\n");
    std::fprintf(stderr, "    library's object file (by default %s).\n",
                 std::string(orincc::kDefaultObjectPath).c_str());
    std::fprintf(stderr, "    --gfx ObjectFile  uses that object file instead.\n");
    std::fprintf(stderr, "    Source names are at most %zu characters long.\n",
                 orincc::kMaxSourceName);
    std::fprintf(stderr, "%s", kRule);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const orincc::Request request = orincc::parse_arguments(args);

    switch (request.action) {
        case orincc::Action::Usage:
            show_block("  Please Input SourceFileName ( .c  or .cpp )\n");
            return 0;
        case orincc::Action::WrongKind:
            show_block("  Please Input CPP-file  \n");
            return 0;
        case orincc::Action::Help:
            show_help();
            return 0;
        case orincc::Action::Compile:
            break;
    }

    std::fprintf(stderr, "%s\n", orincc::shown_command(request).c_str());
    std::fprintf(stderr, "%s", kRule);
    std::fprintf(stderr, "  Compile     %s ------------> %s.exe \n", request.source.c_str(),
                 orincc::base_name(request.source).c_str());
    std::fprintf(stderr, "%s", kRule);
    std::fflush(stderr);

    // The compiler's own outcome is its to report; a run of the driver always ends with 1. A
    // compiler that could not be run at all is named, so that the user sees why nothing came.
    const std::string compiler(orincc::kCompiler);
    const orlk::os::ProgramRun run = orlk::os::run_program(orincc::compiler_arguments(request));
    if (run.outcome == orlk::os::ProgramRun::Outcome::NotFound) {
        std::fprintf(stderr, "%s was not found on PATH\n", compiler.c_str());
    } else if (run.outcome == orlk::os::ProgramRun::Outcome::NotStarted) {
        std::fprintf(stderr, "%s could not be started\n", compiler.c_str());
    }
    // Interrupted (Ctrl+C, SIGTERM): the compiler got the same interruption and has ended; the
    // driver ends the way the interruption ends a program.
    if (run.interrupted) orlk::os::end_by_interruption(run.interruption);
    return 1;
}
