// The numbers that define the UUID formats and the C ABI's limits, shared by the whole
// core. include/corvane.h publishes some of them again as macros; core/exports.cpp
// checks that both say the same.
#pragma once

#include <cstdint>

namespace corvane {

inline constexpr std::uint32_t kLayoutRfc = 1;
inline constexpr std::uint32_t kLayoutSql = 2;

// 100-nanosecond intervals from 1582-10-15T00:00:00Z to 1970-01-01T00:00:00Z.
inline constexpr std::uint64_t kGregorianOffset = 0x01B21DD213814000;
// Largest Unix millisecond whose Gregorian timestamp fits 60 bits.
inline constexpr std::uint64_t kV6MaxUnixMillis = 103'072'857'660'684;
// v7 times must lie below 2^48.
inline constexpr std::uint64_t kV7TimeLimit = std::uint64_t{1} << 48;
// One v7 batch may take at most the whole 26-bit counter space.
inline constexpr std::uint32_t kMaxV7Batch = std::uint32_t{1} << 26;

// GCC and Clang provide 128-bit arithmetic on every 64-bit target.
__extension__ typedef unsigned __int128 uint128_t;

// RFC 9562 variant: the top two bits of the variant byte are 10.
constexpr bool is_rfc_variant(std::uint8_t b) noexcept { return (b & 0xC0) == 0x80; }

}  // namespace corvane
