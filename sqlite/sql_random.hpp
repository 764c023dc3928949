// Random bytes for the per-row generators of the extension (uuid7, uuid6, uuid4, uuid):
// drawn from the operating system (the core's fill_random, its one source) in reads of 256
// bytes into a pool of the calling thread, and handed out from there. The library's and
// the Python module's generators keep their read per value; uuid7_series reads its chunks
// itself.
//
// Every byte is handed out once at most. A thread's pool is its own: no other thread sees
// it, it goes with the thread when the thread ends, and a forked child never hands out
// what its parent's pool held (a fork handler tells it, and on Linux a page the kernel
// wipes in the child besides).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::sql {

// The most bytes one value takes (a v4).
inline constexpr std::size_t kMaxRandomTake = 16;

// Sets up what tells a forked child from its parent: once per process, before any
// take_random (the entry point sees to it). False when the fork handler cannot be
// registered.
[[nodiscard]] bool set_up_fork_key() noexcept;

// Copies n (at most kMaxRandomTake) unused random bytes to out. 0, or the entropy error
// code of the read that failed (as fill_random returns it), with nothing written and the
// pool left empty.
[[nodiscard]] std::int32_t take_random(std::uint8_t* out, std::size_t n) noexcept;

}  // namespace corvane::sql
