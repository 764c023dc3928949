// UUID text as the extension's readers take it: one grammar, with the one place where
// SQLite's uuid extension (whose uuid_str and uuid_blob corvane replaces) is looser than
// corvane's own readers. uuid_str writes the core's canonical form (core/uuid_text.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::sql {

// How braces may stand around the digits: corvane's readers take them as a pair, SQLite's
// uuid extension takes a '{' at the start and, independently, a '}' at the end.
enum class Braces : bool { Paired, EachOptional };

// Reads all `len` bytes at `text` into 16 bytes: 32 hex digits of either case, one '-'
// allowed before any byte's pair of digits (the first included), the whole optionally
// inside braces as `braces` says. False, with `out` unspecified, for anything else (a NUL
// included: a caller that stops at the first NUL passes the length up to it).
bool parse_uuid_text(const char* text, std::size_t len, Braces braces, std::uint8_t* out) noexcept;

}  // namespace corvane::sql
