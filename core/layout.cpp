// SQL Server compares uniqueidentifier values on bytes 10..15 first, then 8..9, 6..7,
// 4..5 and 0..3. SQL order places a v6/v7 value's time in those bytes so that the
// server sorts by it. v6 needs only whole-byte moves; v7 also regroups the bits of
// bytes 6..9 so the version and variant stay where recognition looks for them.
#include "layout.hpp"

#include <cstring>

namespace corvane {
namespace {

// SQL byte i = RFC byte kV6ToSql[i]; RFC byte i = SQL byte kV6ToRfc[i].
constexpr std::uint8_t kV6ToSql[16] = {12, 13, 14, 15, 10, 11, 8, 9, 6, 7, 0, 1, 2, 3, 4, 5};
constexpr std::uint8_t kV6ToRfc[16] = {10, 11, 12, 13, 14, 15, 8, 9, 6, 7, 4, 5, 0, 1, 2, 3};

inline void permute(std::uint8_t* uuid, const std::uint8_t (&from)[16]) noexcept {
    std::uint8_t in[16];
    std::memcpy(in, uuid, 16);
    for (int i = 0; i < 16; ++i) uuid[i] = in[from[i]];
}

}  // namespace

void v6_to_sql_order(std::uint8_t* uuid) noexcept { permute(uuid, kV6ToSql); }

void v6_to_rfc_order(std::uint8_t* uuid) noexcept { permute(uuid, kV6ToRfc); }

void v7_to_sql_order(std::uint8_t* uuid) noexcept {
    std::uint8_t r[16];
    std::memcpy(r, uuid, 16);
    std::memcpy(uuid, r + 12, 4);
    std::memcpy(uuid + 4, r + 10, 2);
    uuid[6] = static_cast<std::uint8_t>((r[8] & 0x0F) << 4 | r[9] >> 4);
    uuid[7] = static_cast<std::uint8_t>((r[6] & 0xF0) | (r[9] & 0x0F));
    uuid[8] = static_cast<std::uint8_t>((r[8] & 0xC0) | (r[6] & 0x0F) << 2 | r[7] >> 6);
    uuid[9] = static_cast<std::uint8_t>((r[7] & 0x3F) << 2 | (r[8] >> 4 & 0x03));
    std::memcpy(uuid + 10, r, 6);
}

void v7_to_rfc_order(std::uint8_t* uuid) noexcept {
    std::uint8_t s[16];
    std::memcpy(s, uuid, 16);
    std::memcpy(uuid, s + 10, 6);
    uuid[6] = static_cast<std::uint8_t>((s[7] & 0xF0) | (s[8] >> 2 & 0x0F));
    uuid[7] = static_cast<std::uint8_t>((s[8] & 0x03) << 6 | s[9] >> 2);
    uuid[8] = static_cast<std::uint8_t>((s[8] & 0xC0) | (s[9] & 0x03) << 4 | s[6] >> 4);
    uuid[9] = static_cast<std::uint8_t>((s[6] & 0x0F) << 4 | (s[7] & 0x0F));
    std::memcpy(uuid + 10, s + 4, 2);
    std::memcpy(uuid + 12, s, 4);
}

}  // namespace corvane
