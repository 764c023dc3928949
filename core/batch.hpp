// Batch generators: many UUIDs straight into a caller's buffer, 16 bytes each, RFC order.
#pragma once

#include <cstdint>

#include "status.hpp"
#include "uuid_constants.hpp"

namespace corvane {

// How many values starting at the counter value `first` come before the 26-bit counter
// field wraps to 0. A batch moves its values from there on to the next millisecond, so
// that it keeps rising.
constexpr std::uint32_t v7_room_before_wrap(std::uint32_t first) noexcept {
    return kMaxV7Batch - (first & (kMaxV7Batch - 1));
}

// Whether values of `unix_millis` can move on to the next millisecond at the wrap: those
// of every v7 millisecond but the last.
constexpr bool v7_wrap_can_carry(std::uint64_t unix_millis) noexcept { return unix_millis < kV7TimeLimit - 1; }

// count values sharing one v6 timestamp. Ok, TimestampOutOfRange or RandomSourceFailed;
// `out` is not touched when count is 0.
[[nodiscard]] Status new_v6_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* out) noexcept;

// count strictly increasing v7 values from one counter reservation. buffer_len is the
// buffer's size in bytes; BufferTooShort when it is below count * 16.
GenerationResult new_v7_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* buffer,
                              std::uint64_t buffer_len) noexcept;

// A v7 batch whose counter values are reserved at once and whose values are minted
// piece by piece, for a caller that cannot hold the whole batch: value i carries the
// counter value first + i, and the millisecond unix_millis before the counter field
// wraps (the first `room` values), unix_millis + 1 from there on.
struct V7Run {
    std::uint64_t unix_millis;
    std::uint32_t first;
    std::uint32_t room;
};

// Reserves count values (1 to kMaxV7Batch, unix_millis below kV7TimeLimit: the caller's
// checks). TimestampOutOfRange when the run would cross the wrap at the last millisecond;
// the values stay used up.
GenerationResult reserve_v7_run(std::uint64_t unix_millis, std::uint32_t count, V7Run* run) noexcept;

// Values start .. start + count - 1 of the run into out (count * 16 bytes); Ok or
// RandomSourceFailed.
GenerationResult mint_v7_run(const V7Run& run, std::uint32_t start, std::uint32_t count, std::uint8_t* out) noexcept;

}  // namespace corvane
