// Test helpers: UUID bytes from hexadecimal text, and a seeded random source.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

using Bytes16 = std::array<std::uint8_t, 16>;

// Reads 32 hexadecimal digits; spaces and hyphens are skipped.
inline Bytes16 hex16(std::string_view text) {
    // Each digit shifts into byte n/2, high nibble first; c | 0x20 lowers 'A' to 'a', so either
    // case reads alike, and fewer than 32 digits leave the last bytes zero.
    Bytes16 out{};
    int n = 0;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '-') continue;
        out[n / 2] = static_cast<std::uint8_t>(out[n / 2] << 4 | nibble(text[i]));
        ++n;
    }
    return out;
}

inline std::string to_hex(const std::uint8_t* b, std::size_t n = 16) {
    // The output is lowercase, high nibble first: two characters per byte, so 32 for the default
    // 16.
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

inline Bytes16 random16(std::mt19937_64& rng) {
    Bytes16 b;
    // hi fills bytes 0 to 7 and lo fills bytes 8 to 15, most significant byte first, so the same
    // seed always gives the same bytes.
    const std::uint64_t hi = rng(), lo = rng();
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
        b[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
    }
    return b;
}

inline constexpr int kRandomTrials = 200'000;
