// Where the extension's v7 values take their place in line: one position for the whole
// server, in its shared memory, when shared_preload_libraries names corvane; otherwise one
// per backend.
#pragma once

#include <cstdint>

#include "core/batch.hpp"

namespace corvane::pg {

// Asks for the shared position when the server is preloading the library; called by _PG_init.
void request_shared_position();

// Whether the values are ordered across the server's backends (the library was preloaded).
bool shared_position() noexcept;

// Reserves count values (1 to 67,108,864) after the last one handed out, for the clock's
// time now, into *run (v7_order.hpp). A caller minting with a time of its own passes 0 and
// replaces run->unix_millis. 22008 when the run would need a millisecond past the v7 range.
void reserve_v7(const char* function, std::uint64_t now, std::uint32_t count, V7Run* run);

}  // namespace corvane::pg
