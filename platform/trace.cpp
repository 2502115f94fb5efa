// The command trace: the command lines that file operations stand for, for tests and tools.
#include <utility>

#include "platform/os.h"

namespace orlk::os {
namespace {

CommandTrace& trace_slot() {
    static CommandTrace trace;
    return trace;
}

}  // namespace

void set_command_trace(CommandTrace trace) { trace_slot() = std::move(trace); }

void trace_command(std::string_view commandLine) {
    if (trace_slot()) trace_slot()(commandLine);
}

}  // namespace orlk::os
