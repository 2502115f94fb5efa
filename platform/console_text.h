// Every fixed text that the library writes to the console, in both console encodings.
#ifndef ORINLINK_PLATFORM_CONSOLE_TEXT_H
#define ORINLINK_PLATFORM_CONSOLE_TEXT_H

#include <string_view>

namespace orlk::text {

enum class Id {
    StartupFailed,       // Init: every start-up failure
    ErrorHeading,        // Error: second line
    Greeting,            // Welcome: second line
    RightsLabel,         // Welcome
    VersionLabel,        // Welcome
    ContactLabel,        // Welcome
    IntSent,             // OLKSend(int, int)
    DoubleSent,          // OLKSend(int, double)
    TextSent,            // OLKSend(int, char*)
    CellEntered,         // OLKInput
    RequestSent,         // OLKRequest
    Expanding,           // OLKReadXV3: after the model path
    NotFound,            // OLKReadXV3: after the model path
    ExpandedUnreadable,  // OLKReadXV3: alone
    NameInTheWay,        // OLKReadXV3: after a temporary name that another file holds
    OutOfMemory,         // OLKReadXV3: after the model path, before the error block
    OverMemoryBound,     // OLKReadXV3: after the model path, before the error block

};

enum class Encoding { Cp932, Utf8 };

// Windows consoles get the code-page-932 bytes. On POSIX the locale variables decide (LC_ALL,
// then LC_CTYPE, then LANG): UTF-8 when they name a UTF-8 codeset, code page 932 otherwise, so
// the C locale sees exactly the Windows bytes.
Encoding console_encoding();

// The text in the console's encoding.
std::string_view get(Id id);
std::string_view get(Id id, Encoding encoding);

}  // namespace orlk::text

#endif  // ORINLINK_PLATFORM_CONSOLE_TEXT_H
