// The process-wide v7 sequence counter.
#pragma once

#include <cstdint>

namespace corvane {

// Seeds the counter on the first call of the process, then adds n to it in one atomic
// step and returns the value it held before: the caller owns that value + 1 .. + n.
std::uint32_t reserve_sequence(std::uint32_t n) noexcept;

// A random start for a v7 counter, 0 to 511, from 4 random bytes read as a little-endian
// number; 0 when the random source fails.
std::uint32_t random_v7_seed() noexcept;

}  // namespace corvane
