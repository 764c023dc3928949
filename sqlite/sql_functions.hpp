// The SQL functions and the table-valued uuid7_series, as the entry point registers them.
#pragma once

#include <cstdint>
#include <span>

#include "sql_api.hpp"

namespace corvane::sql {

// One SQL function of a fixed argument count. Its name is also its user data, so that its
// errors name it.
struct Function {
    const char* name;
    int arguments;
    int flags;
    void (*call)(sqlite3_context* ctx, int argc, sqlite3_value** argv);
};

// Generators give a new value per call: usable in DEFAULT and in triggers with
// trusted_schema off, never folded into a constant. Readers and conversions are pure.
inline constexpr int kGenerator = SQLITE_UTF8 | SQLITE_INNOCUOUS;
inline constexpr int kPure = SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;

// uuid7, uuid6, uuid4 and uuid5.
std::span<const Function> generator_functions() noexcept;
// uuid_version, uuid_unix_ms, uuid7_min, uuid7_max, uuid_to_sql_order, uuid_to_rfc_order.
std::span<const Function> reader_functions() noexcept;
// uuid, uuid_str and uuid_blob, as SQLite's own uuid extension has them.
std::span<const Function> compat_functions() noexcept;

// A v4 value, of uuid4() and uuid(); false with the call's error set.
[[nodiscard]] bool mint_v4(sqlite3_context* ctx, std::uint8_t* out) noexcept;

// The eponymous virtual table uuid7_series(n [, unix_ms]).
int register_series(sqlite3* db) noexcept;

}  // namespace corvane::sql
