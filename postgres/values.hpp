// Arguments in and results out, with the errors every function words alike:
// "<function>: <argument> must ..., not <what was given>", under the SQLSTATE that fits.
#pragma once

#include <cstdint>

#include "pg.hpp"

namespace corvane::pg {

// Unix milliseconds of a timestamptz argument, rounded down to its millisecond: 22008
// (datetime_field_overflow) for a time before 1970 or past max_millis, infinity included.
std::uint64_t millis_argument(const char* function, TimestampTz ts, std::uint64_t max_millis);

// The wall clock's Unix milliseconds, for a generator called without a time.
std::uint64_t clock_millis(const char* function);

// A layout argument: 'rfc' (RFC 9562 order) or 'sql' (SQL Server order), in any case;
// 22023 (invalid_parameter_value) for anything else.
std::uint32_t layout_argument(const char* function, const text* layout);

// Raises the error of a generator whose random read failed (the arguments are checked
// before, so nothing else is left to fail).
[[noreturn]] void random_source_failed(const char* function);

// A uuid result: the 16 bytes, copied into the call's memory.
Datum uuid_datum(const std::uint8_t* bytes);

}  // namespace corvane::pg
