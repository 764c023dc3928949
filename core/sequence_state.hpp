// The counter's state, visible inside the library (and to its test programs) only:
// both are hidden symbols that no shared object exports.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane::detail {

// Starts at 0 and wraps modulo 2^32; only its low 26 bits reach a UUID.
extern std::atomic<std::uint32_t> sequence;
// 0 until the first v7 operation past its argument checks claims the seeding.
extern std::atomic<std::uint8_t> sequence_seeded;

}  // namespace corvane::detail
