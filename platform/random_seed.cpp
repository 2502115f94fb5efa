// Seeds from std::random_device (the system's random source on every platform we build for).
#include "platform/random_seed.h"

#include <atomic>
#include <chrono>
#include <random>

namespace orlk::os {

namespace {

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

std::uint64_t random_seed() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t seed = mix(
        counter.fetch_add(0x9E3779B97F4A7C15ull) +
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    seed ^=
        mix(reinterpret_cast<std::uintptr_t>(&counter) ^ reinterpret_cast<std::uintptr_t>(&seed));
    try {
        std::random_device device;
        seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // No random source: the mix above stands alone.
    }
    return mix(seed);
}

}  // namespace orlk::os
