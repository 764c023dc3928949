// The library's only source of random bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// Fills len bytes with getentropy (BCryptGenRandom on Windows), at most 256 bytes per call, stopping at the first
// failed call (no retry, no fallback). Returns 0 on success, else the entropy error
// code: -errno, 65537 when errno was not positive, 65538 for any other return value.
std::int32_t fill_random(void* dest, std::uint64_t len) noexcept;

// Writes the text of an entropy error code into buf (always NUL-terminated, cut to fit)
// and returns the length of the full text.
std::size_t format_entropy_error(std::int32_t code, char* buf, std::size_t size) noexcept;

}  // namespace corvane
