// The extension's v7 state, one per process (per copy of the file), under one lock: a
// mutex of the SQLite that loaded the file, which a fork handler also takes, so that a
// forked child finds it free. Where each value goes is core/v7_placement.hpp's rule.
//
// - The clock's position: the last value placed for uuid7() and uuid7_series(n). Values of
//   the clock follow it, so they never sort before earlier ones, and only values really
//   minted move it: a series places its values a chunk at a time, as it hands them out.
// - The counter of values minted at a caller's time (uuid7(ms), uuid7_series(n, ms)):
//   they keep that millisecond exactly, and never move the clock's position.
//
// Both start at a random counter value from 0 to 511 (core/sequence.hpp), on first use.
#pragma once

#include <cstdint>

#include "core/v7_placement.hpp"

namespace corvane::sql {

// Makes the lock and registers its fork handlers: once per process, before any other call
// (the entry point sees to it). False when SQLite has no memory for the lock.
[[nodiscard]] bool make_v7_lock() noexcept;

// Places count values (1 to kMaxV7Batch) of the clock, whose reading is now (below
// kV7TimeLimit), right after the clock's position, and moves the position to their last.
// False, with nothing placed, when a value would need the millisecond after the last one.
[[nodiscard]] bool place_clock_values(std::uint64_t now, std::uint32_t count, V7Run* run) noexcept;

// Places count values (1 to kMaxV7Batch) all in unix_millis (below kV7TimeLimit), the time
// a caller gives.
V7Run place_given_values(std::uint64_t unix_millis, std::uint32_t count) noexcept;

}  // namespace corvane::sql
