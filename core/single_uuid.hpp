// The single-UUID generators: new_v4 lives in random_uuid.cpp, new_v5 in name_uuid.cpp, new_v6 and
// new_v7 in time_uuid.cpp. Each writes `out` (16 bytes, RFC order) only on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "status.hpp"

namespace corvane {

// Ok or RandomSourceFailed.
[[nodiscard]] Status new_v4(std::uint8_t* out) noexcept;
// Turns 16 random bytes into a v4 value in place: version 4, variant 10.
inline void set_v4_fields(std::uint8_t* u) noexcept {
    u[6] = static_cast<std::uint8_t>(0x40 | (u[6] & 0x0F));
    u[8] = static_cast<std::uint8_t>(0x80 | (u[8] & 0x3F));
}
// SHA-1 of the 16 namespace bytes followed by the name; cannot fail. name may be null when name_len is 0.
void new_v5(const std::uint8_t* namespace_uuid, const std::uint8_t* name, std::size_t name_len,
            std::uint8_t* out) noexcept;
// Ok, TimestampOutOfRange (above kV6MaxUnixMillis) or RandomSourceFailed.
[[nodiscard]] Status new_v6(std::uint64_t unix_millis, std::uint8_t* out) noexcept;
// Ok, TimestampOutOfRange (2^48 or more) or RandomSourceFailed; takes the next counter value.
GenerationResult new_v7(std::uint64_t unix_millis, std::uint8_t* out) noexcept;

}  // namespace corvane
