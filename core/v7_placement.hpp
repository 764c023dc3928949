// Where a run of v7 values goes: the millisecond and the 26-bit counter field of each.
// Pure arithmetic, the one home of the rule for every minting path. The core's batches
// place a run at the caller's time, counter values from the process counter; the SQLite
// and PostgreSQL extensions keep a position of their own under their own lock and place
// runs after it, for the clock, or inside the millisecond a caller gives.
//
// A run of count values starting at counter field `first`: value i carries the field
// (first + i) mod 2^26, and the run's millisecond for the first `room` values, the one
// after from there on, where the field has wrapped to 0. So the values rise strictly.
#pragma once

#include <cstdint>

#include "uuid_constants.hpp"

namespace corvane {

inline constexpr std::uint32_t kV7CounterMask = kMaxV7Batch - 1;
// A fresh counter starts at a random 0..511 (its low 9 bits), so that the first value's
// field lies from 1 to 512 and leaves almost all of the field before the wrap.
inline constexpr std::uint32_t kV7SeedMask = 0x1FF;

struct V7Run {
    std::uint64_t unix_millis;
    std::uint32_t first;
    std::uint32_t room;
};

// The last value placed: its millisecond and counter field.
struct V7Position {
    std::uint64_t unix_millis;
    std::uint32_t counter;
};

// How many values starting at the counter value `first` come before the field wraps to 0.
constexpr std::uint32_t v7_room_before_wrap(std::uint32_t first) noexcept {
    return kMaxV7Batch - (first & kV7CounterMask);
}

// Whether values of `unix_millis` can move on to the next millisecond at the wrap: those
// of every v7 millisecond but the last.
constexpr bool v7_wrap_can_carry(std::uint64_t unix_millis) noexcept { return unix_millis < kV7TimeLimit - 1; }

// Places count values (1 to kMaxV7Batch) at unix_millis (below kV7TimeLimit), carrying
// those past the wrap to the next millisecond. False when they would need the millisecond
// after the last one.
constexpr bool place_v7_carrying(std::uint64_t unix_millis, std::uint32_t first, std::uint32_t count,
                                 V7Run* run) noexcept {
    const std::uint32_t room = v7_room_before_wrap(first);
    if (count > room && !v7_wrap_can_carry(unix_millis)) return false;
    *run = {unix_millis, first, room};
    return true;
}

// Of the run's values start .. start + count - 1, how many come before the wrap.
constexpr std::uint32_t v7_values_before_wrap(const V7Run& run, std::uint32_t start, std::uint32_t count) noexcept {
    if (run.room <= start) return 0;
    return run.room - start < count ? run.room - start : count;
}

// The place of the last of the run's count values.
constexpr V7Position v7_run_end(const V7Run& run, std::uint32_t count) noexcept {
    return {run.unix_millis + (count > run.room ? 1 : 0), (run.first + count - 1) & kV7CounterMask};
}

// Places count values (1 to kMaxV7Batch) right after *last for the clock's reading `now`,
// and makes their last value the new *last. The counter runs on from one run to the next
// whatever the clock says; the millisecond is the clock's, unless the last value's is
// later (the clock stepped back, or a wrap carried values ahead of it), or the one after
// that when the field wraps to 0 at the run's first value. So every run sorts after the
// one before, and the position leads the clock only by the wraps of real minting: one
// millisecond for each 2^26 values placed within one millisecond of the clock. False, with
// *last unchanged, when a value would need a millisecond past the v7 range.
constexpr bool place_v7_after(V7Position* last, std::uint64_t now, std::uint32_t count, V7Run* run) noexcept {
    const std::uint32_t first = (last->counter + 1) & kV7CounterMask;
    const std::uint64_t floor = last->unix_millis + (first == 0 ? 1 : 0);
    const std::uint64_t millis = now > floor ? now : floor;
    if (millis >= kV7TimeLimit || !place_v7_carrying(millis, first, count, run)) return false;
    *last = v7_run_end(*run, count);
    return true;
}

// Places count values (1 to kMaxV7Batch) all in unix_millis (below kV7TimeLimit), a time
// the caller gives: they take the counter values after *counter, or start again from 0
// when they would not fit before the wrap, so that the run keeps its millisecond and rises
// strictly. *counter becomes the run's last. Runs of one millisecond placed one after
// another therefore rise in the order placed, but for a run that starts again from 0.
constexpr V7Run place_v7_within(std::uint32_t* counter, std::uint64_t unix_millis, std::uint32_t count) noexcept {
    std::uint32_t first = (*counter + 1) & kV7CounterMask;
    if (v7_room_before_wrap(first) < count) first = 0;
    *counter = first + count - 1;
    return {unix_millis, first, v7_room_before_wrap(first)};
}

}  // namespace corvane
