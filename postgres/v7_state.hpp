// Where the extension's v7 values take their place in line: the state of the placing rule
// (core/v7_placement.hpp), in the server's shared memory under a spinlock when
// shared_preload_libraries names corvane, otherwise in each backend.
#pragma once

#include <cstdint>

#include "core/v7_placement.hpp"

namespace corvane::pg {

// Asks for the shared state when the server is preloading the library; called by _PG_init.
void request_shared_state();

// Places count values of the clock (1 to 67,108,864), read now, after the last value of the
// clock handed out by any backend (preloaded) or by this one. 22008, naming the clock,
// when they would need a millisecond past the v7 range.
V7Run place_clock_values(const char* function, std::uint32_t count);

// Places count values (1 to 67,108,864) all in unix_millis, a caller's time: they never
// move the position that the clock's values follow.
V7Run place_given_values(std::uint64_t unix_millis, std::uint32_t count);

}  // namespace corvane::pg
