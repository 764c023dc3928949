// Where each bit of a fresh v6 or v7 value comes from, shared by the single and batch
// generators. All writes are RFC order.
#pragma once

#include <cstdint>

#include "byte_order.hpp"
#include "uuid_constants.hpp"

namespace corvane::fields {

// Bytes 0..7 of a v6 value: the 60-bit Gregorian timestamp with the version nibble
// between its bits 12 and 11. unix_millis must be within kV6MaxUnixMillis.
constexpr std::uint64_t v6_high(std::uint64_t unix_millis) noexcept {
    const std::uint64_t ts = unix_millis * 10'000 + kGregorianOffset;
    return (ts >> 12) << 16 | 0x6000 | (ts & 0x0FFF);
}

// Bytes 8..15 of a v6 value from 8 random bytes: variant 10 over the clock sequence,
// and the multicast bit of the node set.
inline std::uint64_t v6_low(const std::uint8_t* random8) noexcept {
    const std::uint64_t r = load_be64(random8);
    return (r & 0x3FFF'FFFF'FFFF'FFFFu) | 0x8000'0000'0000'0000u | 0x0000'0100'0000'0000u;
}

// Bytes 0..7 of a v7 value: 48-bit time, then version 7 over counter bits 25..14. The
// counter value v is taken modulo 2^26 here and below.
constexpr std::uint64_t v7_high(std::uint64_t unix_millis, std::uint32_t v) noexcept {
    return unix_millis << 16 | 0x7000 | (v >> 14 & 0x0FFF);
}

// Bytes 8..9 of a v7 value: variant 10 over counter bits 13..0.
constexpr std::uint16_t v7_variant_counter(std::uint32_t v) noexcept {
    return static_cast<std::uint16_t>(0x8000 | (v & 0x3FFF));
}

// Bytes 0..9 of a v7 value.
inline void v7_head(std::uint8_t* out, std::uint64_t unix_millis, std::uint32_t v) noexcept {
    store_be64(out, v7_high(unix_millis, v));
    const std::uint16_t tail = v7_variant_counter(v);
    out[8] = static_cast<std::uint8_t>(tail >> 8);
    out[9] = static_cast<std::uint8_t>(tail);
}

}  // namespace corvane::fields
