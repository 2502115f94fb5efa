// Runs a program and collects its standard output and exit status.
#ifndef ORINLINK_TESTS_CHILD_H
#define ORINLINK_TESTS_CHILD_H

#include <string>
#include <vector>

struct ChildResult {
    std::string out;
    int status = -1;
};

struct ChildOptions {
    // Standard error goes to this file when one is named; otherwise it stays the test's own.
    std::string errorFile;
    // NAME=value entries set for the child (replacing the test's own), after LC_ALL=C. On
    // Windows they are set in the test's own environment, which the child inherits.
    std::vector<std::string> environment;
};

// Runs argv[0] (looked up on PATH when it has no slash) with the rest as its arguments, with
// LC_ALL=C. On POSIX no shell is involved: a path with blanks or shell characters reaches the
// program as one argument. On Windows the line goes through the command interpreter with every
// argument that needs it in double quotes.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

#endif
