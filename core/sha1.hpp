// SHA-1 for version 5 UUIDs: block functions with identical results, one portable and
// one on the processor's SHA-1 instructions where the build target has them (the SHA
// extensions on x86-64, the ARMv8 cryptographic extension on aarch64), and the digests
// built on them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && !defined(CORVANE_PORTABLE_ONLY)
#define CORVANE_HAVE_SHANI 1
#else
#define CORVANE_HAVE_SHANI 0
#endif
#if defined(__aarch64__) && !defined(CORVANE_PORTABLE_ONLY)
#define CORVANE_HAVE_ARMV8_SHA1 1
#else
#define CORVANE_HAVE_ARMV8_SHA1 0
#endif
#define CORVANE_HAVE_ACCELERATED_SHA1 (CORVANE_HAVE_SHANI || CORVANE_HAVE_ARMV8_SHA1)

namespace corvane::sha1 {

inline constexpr std::size_t kBlockSize = 64;
inline constexpr std::size_t kDigestSize = 20;

// Runs the compression function over `count` consecutive 64-byte blocks (no alignment
// needed), updating the five state words in place.
using BlockFunction = void (*)(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) noexcept;

void blocks_portable(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) noexcept;
#if CORVANE_HAVE_SHANI
// Only to be called when the processor has SHA, SSE2, SSSE3 and SSE4.1.
void blocks_shani(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) noexcept;
inline constexpr BlockFunction blocks_accelerated = blocks_shani;
#elif CORVANE_HAVE_ARMV8_SHA1
// Only to be called when the processor has Advanced SIMD and the SHA-1 instructions.
void blocks_armv8(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) noexcept;
inline constexpr BlockFunction blocks_accelerated = blocks_armv8;
#endif

// The block function this processor runs; decided on the first call of the process.
BlockFunction block_function() noexcept;

// Digest of the 16 bytes at prefix followed by len bytes at data, in one pass and
// without copying data except its final partial block. data may be null when len is 0.
void digest_prefixed16(const std::uint8_t* prefix, const std::uint8_t* data, std::size_t len,
                       std::uint8_t out[kDigestSize]) noexcept;

// Digest of any message.
void digest(const std::uint8_t* data, std::size_t len, std::uint8_t out[kDigestSize]) noexcept;

}  // namespace corvane::sha1

namespace corvane::detail {

// Which block function the processor allows: decided once, then only read. The
// accelerated form is blocks_accelerated, the one of the build target's instruction set.
enum Sha1Form : std::uint8_t { kSha1Undecided = 0, kSha1Accelerated = 1, kSha1Portable = 2 };
extern std::atomic<std::uint8_t> sha1_form;

}  // namespace corvane::detail
