// Hashes for the tables a load keys by what a file holds (Ids, points): keyed by a secret drawn
// once per process, so that no file can be made whose keys all land in one place.
#ifndef ORINLINK_MODEL_SEEDED_HASH_H
#define ORINLINK_MODEL_SEEDED_HASH_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orlk::model {

// The process's two secret words, drawn on first use.
struct HashKey {
    std::uint64_t k0, k1;
};
const HashKey& hash_key() noexcept;

// SipHash-1-3 of `text` under the process's key: a keyed hash whose collisions nobody who does
// not know the key can aim for.
std::uint64_t seeded_hash(std::string_view text) noexcept;

struct SeededTextHash {
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(seeded_hash(text));
    }
};

// A hash of two addresses under the process's key, for open-addressing tables: cheap, and its
// result depends on the key in every bit.
inline std::uint64_t seeded_pair_hash(const void* a, const void* b, const HashKey& key) noexcept {
    std::uint64_t x = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a)) ^ key.k0) *
                      0x9E3779B97F4A7C15ull;
    x += static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b)) ^ key.k1;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 32;
    return x;
}

}  // namespace orlk::model

#endif  // ORINLINK_MODEL_SEEDED_HASH_H
