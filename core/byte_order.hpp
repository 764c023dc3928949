// Reading and writing integers at any byte address: big-endian (the order of every UUID
// field and of SHA-1's words) and in the machine's own order, the one place the core
// asks which order the machine uses.
#pragma once

#include <cstdint>
#include <cstring>

namespace corvane {

inline constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The machine's own order: one unaligned load or store.
inline std::uint64_t load_native64(const std::uint8_t* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store_native64(std::uint8_t* p, std::uint64_t v) noexcept { std::memcpy(p, &v, 8); }

// Big-endian words of fixed width.
inline std::uint64_t load_be64(const std::uint8_t* p) noexcept {
    const std::uint64_t v = load_native64(p);
    return kLittleEndian ? __builtin_bswap64(v) : v;
}
inline void store_be64(std::uint8_t* p, std::uint64_t v) noexcept {
    store_native64(p, kLittleEndian ? __builtin_bswap64(v) : v);
}
inline std::uint32_t load_be32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return kLittleEndian ? __builtin_bswap32(v) : v;
}
inline void store_be32(std::uint8_t* p, std::uint32_t v) noexcept {
    v = kLittleEndian ? __builtin_bswap32(v) : v;
    std::memcpy(p, &v, 4);
}

// Big-endian fields of n bytes (n at most 8), for the odd widths of the UUID layouts.
constexpr std::uint64_t load_be(const std::uint8_t* p, int n) noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}
constexpr void store_be(std::uint8_t* p, int n, std::uint64_t v) noexcept {
    for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

}  // namespace corvane
