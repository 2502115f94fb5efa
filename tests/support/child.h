// Runs a program and collects its standard output and exit status.
#ifndef ORINLINK_TESTS_CHILD_H
#define ORINLINK_TESTS_CHILD_H

#include <string>

struct ChildResult {
    std::string out;
    int status = -1;
};

// Runs the command line through the platform's shell, with LC_ALL=C for the child.
ChildResult run_child(const std::string& commandLine);

#endif
