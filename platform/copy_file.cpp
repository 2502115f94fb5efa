// Copying a file into a new one, alike on every platform: the copy is created by this process,
// writable, and carries none of the source's attributes (a read-only model gives a deletable copy).
#include "platform/os.h"

namespace orlk::os {

bool copy_new_file(std::string_view src, std::string_view dst) {
    std::FILE* in = open_regular_file(src);
    if (in == nullptr) return false;
    std::FILE* out = create_new_file(dst);
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    static constexpr std::size_t kChunk = std::size_t{1} << 16;
    char buffer[kChunk];
    bool ok = true;
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (std::fwrite(buffer, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) delete_file(dst);
    return ok;
}

}  // namespace orlk::os
