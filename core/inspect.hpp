// Version, variant and RFC checks.
#pragma once

#include <cstdint>

namespace corvane {

// 7 or 6 when the bytes carry a v7 or v6 version and RFC variant at their SQL-order
// positions, else 0. A recognition, not a proof: it looks at nothing else.
std::uint32_t recognise_sql_order(const std::uint8_t* uuid) noexcept;

// The nibble 0-15 in RFC order, recognise_sql_order in SQL order, 0 for any other layout.
std::uint32_t version(const std::uint8_t* uuid, std::uint32_t layout) noexcept;
// Variant code of an RFC-order value: 1 NCS, 2 RFC 9562, 3 Microsoft, 4 future.
std::uint32_t variant(const std::uint8_t* uuid) noexcept;
// Whether the bytes are an RFC 9562 value of `version` in `layout`; version is compared whole.
bool is_rfc(const std::uint8_t* uuid, std::uint32_t version, std::uint32_t layout) noexcept;

}  // namespace corvane
