// The wall clock, read only by the Python functions when no time is given.
#pragma once

#include <cstdint>

namespace corvane {

// Current Unix milliseconds from CLOCK_REALTIME, truncated; 0 for a reading before 1970.
// Returns false when the clock cannot be read or gives an impossible nanosecond field.
[[nodiscard]] bool now_unix_millis(std::uint64_t* out) noexcept;

}  // namespace corvane
