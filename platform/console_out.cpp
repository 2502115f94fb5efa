// Line output on standard output.
#include "platform/console_out.h"

#include <cstdio>

namespace orlk::console {

void line(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace orlk::console
