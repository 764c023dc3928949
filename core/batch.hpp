// Batch generators: many UUIDs straight into a caller's buffer, 16 bytes each, RFC order.
#pragma once

#include <cstdint>

#include "status.hpp"

namespace corvane {

// count values sharing one v6 timestamp. Ok, TimestampOutOfRange or RandomSourceFailed;
// `out` is not touched when count is 0.
[[nodiscard]] Status new_v6_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* out) noexcept;

// count strictly increasing v7 values from one counter reservation. buffer_len is the
// buffer's size in bytes; BufferTooShort when it is below count * 16.
GenerationResult new_v7_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* buffer,
                              std::uint64_t buffer_len) noexcept;

}  // namespace corvane
