// Where each v7 value of the extension goes: its millisecond and counter value. Every v7
// value the extension mints takes its counter value here, under one lock (a mutex of the
// SQLite that loaded the file), from the core's counter of the extension's own copy.
//
// Values of the clock (uuid7() and uuid7_series(n)) never sort before a value of the clock
// minted earlier in the process: each takes the clock's millisecond, or the millisecond of
// the last value of the clock when that is later (the clock stepped back, or a counter wrap
// carried values ahead), or the one after it when its counter value would sort below that
// last value's (the 26-bit counter field wrapped), as a batch carries its values past the
// wrap. Values of a given time carry that time, and the clock's order does not look at them.
//
// A run that hands out fewer values than it reserved (a series cut short by LIMIT) gives the
// rest back when no reservation came after it, so the counter, and the clock's order, go on
// from its last value handed out as if it had asked for no more.
#pragma once

#include <cstdint>

#include "core/batch.hpp"
#include "sql_api.hpp"

namespace corvane::sql {

struct V7Reservation {
    V7Run run;  // the values' place: run.unix_millis may lie after the time asked for
    std::uint32_t count;
    bool of_clock;
    std::uint64_t number;  // of the reservation in the process, to tell whether it is the last
    // The clock's order before it, for a give-back that leaves nothing handed out.
    std::uint64_t previous_millis;
    std::uint32_t previous_counter;
    bool previous_any;
};

// Makes the lock, once per process; false when SQLite has no memory for it.
[[nodiscard]] bool init_v7_order() noexcept;

// Reserves count values (1 to kMaxV7Batch) at unix_millis (below kV7TimeLimit): the clock's
// reading when of_clock, else the time given. TimestampOutOfRange when a value would need
// the millisecond after the last one (given the last millisecond and crossing the wrap, or
// a clock order that reached it), with nothing reserved.
GenerationResult reserve_v7(std::uint64_t unix_millis, std::uint32_t count, bool of_clock, V7Reservation* out) noexcept;

// The first `used` values of the reservation were handed out and the rest never will be:
// gives the rest back when no reservation has come after it (and not twice).
void settle_v7(const V7Reservation& reservation, std::uint32_t used) noexcept;

}  // namespace corvane::sql
