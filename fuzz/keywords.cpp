// AfterKeyword and BetweenKeywords on any text, keyword, delimiters and start position. The input
// is split at its first three NUL bytes: text, keyword or opening delimiter, closing delimiter;
// the first four bytes pick the start position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orinlink/orlk.h"

namespace {

std::vector<std::string> split(const char* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0' && parts.size() < 3) {
            parts.emplace_back();
        } else {
            parts.back() += data[i];
        }
    }
    parts.resize(3);
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::int32_t start;
    std::memcpy(&start, data, sizeof start);
    std::vector<std::string> parts = split(reinterpret_cast<const char*>(data) + 4, size - 4);
    // The functions take NUL-terminated texts: a NUL inside a part ends it there.
    char* text = parts[0].data();
    char* open = parts[1].data();
    char* close = parts[2].data();
    const std::size_t length = std::strlen(text);

    ORLK orlk;
    const int after = orlk.AfterKeyword(text, start, open);
    if (after != -1 && (after < 0 || static_cast<std::size_t>(after) > length)) std::abort();
    if (*open != '\0' && after == -1 && start <= 0 && std::strstr(text, open) != nullptr) {
        std::abort();
    }
    const char* cut = orlk.BetweenKeywords(text, start, open, close);
    if (std::strlen(cut) > 49) std::abort();
    delete[] cut;
    return 0;
}
