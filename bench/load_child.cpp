// One model load in a process of its own, for the peak resident size of a load:
//
//   orinlink_load_child DIRECTORY NAME
//
// prints "maxrss_kb=N baseline_kb=N records=N blocks=N faces=N half_edges=N seconds=S cpu_seconds=S
// caller_cpu_seconds=S" on one line (the load's own messages go to standard output before it).
// baseline_kb is the peak before the load: the program and its libraries; caller_cpu_seconds is
// the CPU time of the calling thread alone, which a machine busy with other work inflates far
// less than the wall-clock time, and which the load's helper threads take work from.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/model_bytes.h"
#include "orinlink/orlk.h"

namespace {

// User and system time of the whole process (both of a load's threads), in seconds.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double caller_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long max_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orinlink_load_child DIRECTORY NAME\n");
        return 2;
    }
    ORLK session;
    session.baseDirectory = argv[1];
    const long baseline = max_rss_kb();
    const double cpuStart = cpu_seconds();
    const double callerStart = caller_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    _tagModel* model = session.OLKReadXV3(argv[2]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = cpu_seconds() - cpuStart;
    const double callerCpu = caller_cpu_seconds() - callerStart;
    const long peak = max_rss_kb();
    if (model == nullptr) return 1;
    const ModelBytes bytes = count_model_bytes(model);
    std::printf(
        "maxrss_kb=%ld baseline_kb=%ld records=%zu blocks=%zu faces=%zu "
        "half_edges=%zu seconds=%.6f cpu_seconds=%.6f caller_cpu_seconds=%.6f\n",
        peak, baseline, bytes.records, bytes.blocks, bytes.faces, bytes.halfEdges,
        took.count(), cpu, callerCpu);
    return 0;
}
