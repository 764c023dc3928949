// Batch generators: many UUIDs straight into a caller's buffer, 16 bytes each, RFC order.
#pragma once

#include <cstdint>

#include "status.hpp"
#include "uuid_constants.hpp"
#include "v7_placement.hpp"

namespace corvane {

// count values sharing one v6 timestamp. Ok, TimestampOutOfRange or RandomSourceFailed;
// `out` is not touched when count is 0.
[[nodiscard]] Status new_v6_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* out) noexcept;

// count strictly increasing v7 values from one counter reservation. buffer_len is the
// buffer's size in bytes; BufferTooShort when it is below count * 16.
GenerationResult new_v7_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* buffer,
                              std::uint64_t buffer_len) noexcept;

// The two steps of a v7 batch, apart. reserve_v7_run takes count values (1 to
// kMaxV7Batch, unix_millis below kV7TimeLimit: the caller's checks) from the process
// counter and places them at unix_millis (v7_placement.hpp); TimestampOutOfRange when the
// run would cross the wrap at the last millisecond, the values staying used up.
// mint_v7_run mints any stretch of a placed run, also of runs the database extensions
// place after positions of their own.
GenerationResult reserve_v7_run(std::uint64_t unix_millis, std::uint32_t count, V7Run* run) noexcept;

// Values start .. start + count - 1 of the run into out (count * 16 bytes); Ok or
// RandomSourceFailed.
GenerationResult mint_v7_run(const V7Run& run, std::uint32_t start, std::uint32_t count, std::uint8_t* out) noexcept;

}  // namespace corvane
