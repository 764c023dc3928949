// Single time-ordered values: version 6 and version 7.
#include <cstring>

#include "entropy.hpp"
#include "sequence.hpp"
#include "single_uuid.hpp"
#include "time_fields.hpp"

namespace corvane {

Status new_v6(std::uint64_t unix_millis, std::uint8_t* out) noexcept {
    if (unix_millis > kV6MaxUnixMillis) return Status::TimestampOutOfRange;
    std::uint8_t u[16];
    if (fill_random(u + 8, 8) != 0) return Status::RandomSourceFailed;
    store_be64(u, fields::v6_high(unix_millis));
    store_be64(u + 8, fields::v6_low(u + 8));
    std::memcpy(out, u, sizeof u);
    return Status::Ok;
}

GenerationResult new_v7(std::uint64_t unix_millis, std::uint8_t* out) noexcept {
    if (unix_millis >= kV7TimeLimit) return {Status::TimestampOutOfRange, 0};
    // The value is taken before the random read, so a failed read still uses it up.
    const std::uint32_t v = reserve_sequence(1) + 1;
    std::uint8_t u[16];
    if (const std::int32_t code = fill_random(u + 10, 6); code != 0) return {Status::RandomSourceFailed, code};
    fields::v7_head(u, unix_millis, v);
    std::memcpy(out, u, sizeof u);
    return {};
}

}  // namespace corvane
