// The process-wide session for tests that need a started link. ORLKInit may run only once in a
// process (the second bind fails and ends it), so every test of a binary shares this one.
#ifndef ORINLINK_TESTS_SESSION_H
#define ORINLINK_TESTS_SESSION_H

#include <cstdlib>

#include "orinlink/orlk.h"
#include "tests/support/capture.h"

inline void use_locale(const char* value) {
#if defined(_WIN32)
    _putenv_s("LC_ALL", value);
#else
    setenv("LC_ALL", value, 1);
#endif
}

inline ORLK& session() {
    if (theSession == nullptr) {
        StdoutCapture banner;
        char directory[] = "C:\\models";
        ORLKInit(directory);
    }
    return *theSession;
}

#endif
