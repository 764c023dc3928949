// Plain reference forms of the layouts and readers, written from the field tables
// rather than from the core's byte tricks, for the fuzzers to compare against.
#pragma once

#include <array>
#include <cstdint>

namespace reference {

using Bytes = std::array<std::uint8_t, 16>;

inline int bit(const Bytes& b, int i) { return b[i / 8] >> (7 - i % 8) & 1; }
inline void set_bit(Bytes& b, int i, int v) {
    if (v) b[i / 8] = static_cast<std::uint8_t>(b[i / 8] | 0x80 >> (i % 8));
}

// Moves bit runs: dest bits [to, to+len) = src bits [from, from+len), bit 0 the MSB of byte 0.
inline void move(const Bytes& src, Bytes& dst, int from, int to, int len) {
    for (int k = 0; k < len; ++k) set_bit(dst, to + k, bit(src, from + k));
}

// RFC v7, by bit: time 0..47, version 48..51, counter bits 25..14 at 52..63, variant
// 64..65, counter bits 13..0 at 66..79, random 80..127. SQL v7: RFC bytes 12..15 and
// 10..11 first, then counter bits 11..4, the version, counter bits 3..0, the variant,
// counter bits 25..12, and the time last.
inline Bytes v7_to_sql(const Bytes& r) {
    Bytes s{};
    std::uint32_t counter = 0;
    for (int k = 52; k < 64; ++k) counter = counter << 1 | bit(r, k);
    for (int k = 66; k < 80; ++k) counter = counter << 1 | bit(r, k);
    move(r, s, 96, 0, 32);   // RFC bytes 12..15
    move(r, s, 80, 32, 16);  // RFC bytes 10..11
    auto put = [&](int at, int hi, int lo) {
        for (int k = hi; k >= lo; --k) set_bit(s, at++, counter >> k & 1);
    };
    put(48, 11, 4);
    move(r, s, 48, 56, 4);  // version
    put(60, 3, 0);
    move(r, s, 64, 64, 2);  // variant
    put(66, 25, 12);
    move(r, s, 0, 80, 48);  // time
    return s;
}

inline Bytes v6_to_sql(const Bytes& r) {
    static const int from[16] = {12, 13, 14, 15, 10, 11, 8, 9, 6, 7, 0, 1, 2, 3, 4, 5};
    Bytes s{};
    for (int i = 0; i < 16; ++i) s[i] = r[from[i]];
    return s;
}

inline std::uint64_t field(const Bytes& b, int from, int len) {
    std::uint64_t v = 0;
    for (int k = 0; k < len; ++k) v = v << 1 | bit(b, from + k);
    return v;
}

inline std::uint64_t v6_millis_rfc(const Bytes& r) {
    const std::uint64_t ts = field(r, 0, 48) << 12 | field(r, 52, 12);
    const std::uint64_t offset = 0x01B21DD213814000;
    return ts < offset ? 0 : (ts - offset) / 10000;
}

inline std::uint64_t v7_millis_rfc(const Bytes& r) { return field(r, 0, 48); }

inline unsigned variant(const Bytes& r) {
    if (!bit(r, 64)) return 1;
    if (!bit(r, 65)) return 2;
    return bit(r, 66) ? 4 : 3;
}

}  // namespace reference
