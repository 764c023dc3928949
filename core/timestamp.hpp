// Readers of the time embedded in v6 and v7 UUIDs, as Unix milliseconds.
#pragma once

#include <cstdint>

namespace corvane {

// Unix milliseconds of a 60-bit Gregorian timestamp in 100 ns units; 0 before 1970.
std::uint64_t gregorian_to_unix_millis(std::uint64_t ts) noexcept;

// The 60-bit Gregorian timestamp of a v6 value at the positions of `layout`, in 100 ns
// units since 1582-10-15 (before 1970 too); 0 for a layout other than 1 or 2. No version check.
std::uint64_t v6_gregorian_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept;

// Readers at the positions of `layout`; 0 for a layout other than 1 or 2. No version check.
std::uint64_t v6_unix_millis_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept;
// The Unix millisecond that holds a v6 value's instant, negative before 1970 and rounded
// toward the past (1582-10-15 is -12219292800000, 1969-12-31T23:59:59.9999 is -1), for
// SQL's signed integers; the C exports and the module answer 0 before 1970.
std::int64_t v6_signed_unix_millis_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept;
std::uint64_t v7_unix_millis_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept;

// 6 or 7 with the time written to *out_millis when the bytes are a v6/v7 RFC 9562 value
// in `layout`; otherwise 0 and *out_millis is left as it was.
std::uint32_t get_timestamp(const std::uint8_t* uuid, std::uint32_t layout, std::uint64_t* out_millis) noexcept;

}  // namespace corvane
