// UUID text: the canonical form every caller writes, and the forms the command and the
// column readers take.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Length of the canonical form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.
inline constexpr std::size_t kCanonicalTextLength = 36;

// Writes the canonical form in lower case (36 bytes, no terminating NUL).
void write_canonical_text(const std::uint8_t* uuid, char* out) noexcept;

// Writes the canonical forms of `count` adjacent values end to end (36 bytes each): one
// call for a column, whose rows then cost no call each.
void write_canonical_texts(const std::uint8_t* uuids, std::size_t count, char* out) noexcept;

// What reading a text found.
enum class TextReading : std::uint8_t {
    Ok,
    NotUuid,
    // 32 decimal digits whose hex reading and integer reading are two values.
    Ambiguous,
};

// Reads all `len` bytes at `text`, ASCII whitespace around them ignored, in one of the
// forms: canonical (either case), canonical inside braces, canonical after "urn:uuid:"
// (the prefix in either case), 32 hex digits, or a decimal integer below 2^128 (leading
// zeros allowed). 32 decimal digits read both ways and are Ambiguous unless the two
// readings agree. `out` is written only on Ok.
TextReading read_uuid_text(const char* text, std::size_t len, std::uint8_t* out) noexcept;

}  // namespace corvane
