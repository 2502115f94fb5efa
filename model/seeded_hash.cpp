// SipHash-1-3 (one compression round per word, three to finish) over the process's key.
#include "model/seeded_hash.h"

#include "platform/random_seed.h"

namespace orlk::model {

namespace {

// Computes a keyed 64-bit hash of a text under a key drawn once per process. Four state words
// start as the key mixed with fixed constants. Each whole 8-byte group is read as a little-endian
// word and absorbed with one round. The leftover bytes, with the length in the top byte, form one
// last word, and three rounds after a flag in v2 finish it.
std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotate(v1, 13);
        v1 ^= v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate(v1, 17);
        v1 ^= v2;
        v2 = rotate(v2, 32);
    }
    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

std::uint64_t little_endian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    // Reads from the last byte down, so bytes[0] lands lowest: bytes {1, 2} give 0x0201, and a
    // count of 0 gives 0.
    for (std::size_t i = count; i-- > 0;) word = (word << 8) | bytes[i];
    return word;
}

}  // namespace

const HashKey& hash_key() noexcept {
    // Both words are drawn on the first call only, so every later hash uses the same key.
    static const HashKey key{orlk::os::random_seed(), orlk::os::random_seed()};
    return key;
}

std::uint64_t seeded_hash(std::string_view text) noexcept {
    const HashKey& key = hash_key();
    State s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
            key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t whole = text.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) s.absorb(little_endian(bytes + at, 8));
    // An 11-byte text absorbs one whole word, then 11 << 56 ORed with its last 3 bytes, so texts
    // differing only by trailing zero bytes still differ.
    const std::uint64_t last = (static_cast<std::uint64_t>(text.size()) << 56) |
                               little_endian(bytes + whole, text.size() - whole);
    s.absorb(last);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace orlk::model
