// The bound on a model load's record memory.
#include <cstdlib>
#include <limits>

#include "platform/memory.h"

namespace orlk::os {

namespace {

constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// A positive byte count with an optional K, M or G; 0 for anything else.
std::uint64_t parse_bytes(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') return 0;
    std::uint64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (value > (kUnbounded - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    int shift = 0;
    if (*p == 'K' || *p == 'k') shift = 10;
    if (*p == 'M' || *p == 'm') shift = 20;
    if (*p == 'G' || *p == 'g') shift = 30;
    if (shift != 0) ++p;
    if (*p != '\0' || value > (kUnbounded >> shift)) return 0;
    return value << shift;
}

}  // namespace

std::uint64_t model_memory_bound() {
    const std::uint64_t set = parse_bytes(std::getenv("ORINLINK_MODEL_MEMORY_LIMIT"));
    if (set != 0) return set;
    const std::uint64_t physical = physical_memory();
    return physical != 0 ? physical / 2 : kUnbounded;
}

}  // namespace orlk::os
