// UUID text as SQLite's own uuid extension reads and writes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::sql {

// Length of the written form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, in lower case.
inline constexpr std::size_t kUuidTextLength = 36;

// Reads all `len` bytes at `text` into 16 bytes: 32 hex digits of either case, one '-'
// allowed before any byte's pair of digits (the first included), the whole optionally
// opened by '{' and, independently, closed by '}'. False, with `out` unspecified, for
// anything else.
bool parse_uuid_text(const char* text, std::size_t len, std::uint8_t* out) noexcept;

// Writes the 36-character form (no terminating NUL).
void format_uuid_text(const std::uint8_t* uuid, char* out) noexcept;

}  // namespace corvane::sql
