// The order of the extension's v7 values: where the next run of values goes, given the
// last value handed out. Pure arithmetic, with no PostgreSQL in it: v7_state.cpp keeps
// the position in the server's shared memory under a spinlock (preloaded), or in the
// backend (not), and calls this under that lock.
//
// A position is a (millisecond, 26-bit counter field) pair, and the values handed out
// rise with it. The counter runs on from one value to the next whatever the clock says,
// as the core's counter does; the millisecond is the clock's unless the clock is behind
// the last value's (it stepped back, or a wrap moved the last value ahead of it), and the
// next one when the counter field wraps to 0. So every value sorts after the one before.
#pragma once

#include <cstdint>

#include "core/batch.hpp"
#include "core/uuid_constants.hpp"

namespace corvane::pg {

struct V7Position {
    std::uint64_t unix_millis;
    std::uint32_t counter;  // the 26-bit field, 0 .. kMaxV7Batch - 1
};

inline constexpr std::uint32_t kCounterMask = kMaxV7Batch - 1;

// Reserves count values (1 to kMaxV7Batch) after *last, for the clock's time now, into
// *run: value i carries the counter field run->first + i, and run->unix_millis before the
// field wraps (the first run->room values), the millisecond after from there on. *last
// becomes the run's last value. False, with nothing changed, when that last value would
// need a millisecond past the v7 range.
constexpr bool next_v7_run(V7Position* last, std::uint64_t now, std::uint32_t count, V7Run* run) noexcept {
    const std::uint32_t first = (last->counter + 1) & kCounterMask;
    // A field that wrapped to 0 must start a later millisecond than the last value's.
    const std::uint64_t floor = last->unix_millis + (first == 0 ? 1 : 0);
    const std::uint64_t millis = now > floor ? now : floor;
    const std::uint32_t room = v7_room_before_wrap(first);
    const std::uint64_t end_millis = millis + (count > room ? 1 : 0);
    if (end_millis >= kV7TimeLimit) return false;
    *run = {millis, first, room};
    *last = {end_millis, (first + count - 1) & kCounterMask};
    return true;
}

}  // namespace corvane::pg
