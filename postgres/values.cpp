#include <cstring>

#include "core/clock.hpp"
#include "core/uuid_constants.hpp"
#include "values.hpp"

namespace corvane::pg {
namespace {

// Microseconds from 1970-01-01 to PostgreSQL's epoch, 2000-01-01.
constexpr std::int64_t kPostgresEpochMillis =
    std::int64_t{POSTGRES_EPOCH_JDATE - UNIX_EPOCH_JDATE} * SECS_PER_DAY * 1000;

// The largest Unix millisecond of each range, as the errors show it.
const char* highest_text(std::uint64_t max_millis) {
    return max_millis == kV6MaxUnixMillis ? "5236-03-31 21:21:00.684+00" : "10889-08-02 05:31:50.655+00";
}

}  // namespace

std::uint64_t millis_argument(const char* function, TimestampTz ts, std::uint64_t max_millis) {
    // Rounded down, before the epoch too, so that no sum leaves 64 bits near the type's end.
    // '-infinity' and 'infinity' are the type's two ends, far outside every range here.
    const std::int64_t since_2000 = ts / 1000 - (ts % 1000 < 0 ? 1 : 0);
    const std::int64_t millis = since_2000 + kPostgresEpochMillis;
    if (millis < 0 || static_cast<std::uint64_t>(millis) > max_millis)
        ereport(ERROR, (errcode(ERRCODE_DATETIME_FIELD_OVERFLOW),
                        errmsg("%s: ts must lie from 1970-01-01 00:00:00+00 to %s, not %s", function,
                               highest_text(max_millis), timestamptz_to_str(ts))));
    return static_cast<std::uint64_t>(millis);
}

std::uint64_t clock_millis(const char* function) {
    std::uint64_t millis;
    if (!now_unix_millis(&millis))
        ereport(ERROR, (errcode(ERRCODE_SYSTEM_ERROR), errmsg("%s: the system clock could not be read", function)));
    return millis;
}

std::uint32_t layout_argument(const char* function, const text* layout) {
    const char* chars = VARDATA_ANY(layout);
    const std::size_t len = VARSIZE_ANY_EXHDR(layout);
    if (len == 3 && pg_strncasecmp(chars, "rfc", 3) == 0) return kLayoutRfc;
    if (len == 3 && pg_strncasecmp(chars, "sql", 3) == 0) return kLayoutSql;
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("%s: layout must be 'rfc' (RFC 9562 order) or 'sql' (SQL Server order), not '%s'", function,
                           text_to_cstring(layout))));
    pg_unreachable();
}

void random_source_failed(const char* function) {
    ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR), errmsg("%s: random source failed", function)));
    pg_unreachable();
}

Datum uuid_datum(const std::uint8_t* bytes) {
    auto* result = static_cast<pg_uuid_t*>(palloc(sizeof(pg_uuid_t)));
    std::memcpy(result->data, bytes, UUID_LEN);
    return UUIDPGetDatum(result);
}

}  // namespace corvane::pg
