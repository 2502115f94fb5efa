// Unpredictable numbers for seeding the hashes of tables keyed by input.
#ifndef ORINLINK_PLATFORM_RANDOM_SEED_H
#define ORINLINK_PLATFORM_RANDOM_SEED_H

#include <cstdint>

namespace orlk::os {

// 64 bits from the system's random source; where it gives none, a mix of the clock, the
// process's addresses and a counter, which still differs from process to process.
std::uint64_t random_seed() noexcept;

}  // namespace orlk::os

#endif  // ORINLINK_PLATFORM_RANDOM_SEED_H
