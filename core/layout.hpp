// Conversions of v6 and v7 UUIDs between RFC 9562 order and SQL Server order.
#pragma once

#include <cstdint>

namespace corvane {

// Each rewrites the 16 bytes in place; any 16 bytes are accepted and nothing is checked.
void v6_to_sql_order(std::uint8_t* uuid) noexcept;
void v6_to_rfc_order(std::uint8_t* uuid) noexcept;
void v7_to_sql_order(std::uint8_t* uuid) noexcept;
void v7_to_rfc_order(std::uint8_t* uuid) noexcept;

}  // namespace corvane
