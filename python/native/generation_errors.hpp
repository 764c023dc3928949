// The Python exception of each failed core generation: the one place a core status
// becomes a ValueError, a RuntimeError or an internal failure.
#pragma once

#include <cstdint>

#include "core/status.hpp"
#include "errors.hpp"

namespace corvane::py {

// The core operations behind the module's generator functions. Each has its own name in
// its random-source message and its version's time rule.
enum class Minting : std::uint8_t { V4, V6, V7, V6Batch, V7Batch };

// The error of a failed `status` of `op`: ValueError for the time rule and the counter
// space, RuntimeError for the random source. A status the operation cannot return (a
// short buffer, which the module never passes) is an internal failure.
Error generation_error(Minting op, Status status) noexcept;

// The most UUIDs one batch can be asked for: its count is 32 bits.
inline constexpr std::uint64_t kMaxBatchCount = 0xFFFF'FFFF;

// False, with the ValueError that names the limit, when `count` UUIDs are more than
// `limit` (kMaxBatchCount, or kMaxV7Batch for the v7 counter space).
[[nodiscard]] bool check_batch_count(std::uint64_t count, std::uint64_t limit, Error& error) noexcept;

}  // namespace corvane::py
