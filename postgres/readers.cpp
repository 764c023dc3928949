// What a value says and the byte orders it can be held in: uuid_version, uuid_unix_ms,
// uuid_timestamp, the v7 bounds of a millisecond, and the conversions to and from SQL
// Server order.
#include <cstdint>
#include <cstring>

#include "core/inspect.hpp"
#include "core/layout.hpp"
#include "core/time_fields.hpp"
#include "core/timestamp.hpp"
#include "core/uuid_constants.hpp"
#include "pg.hpp"
#include "values.hpp"

using namespace corvane;
using namespace corvane::pg;

namespace {

// Microseconds from 1970-01-01 to PostgreSQL's epoch, 2000-01-01.
constexpr std::int64_t kPostgresEpochMicros = std::int64_t{POSTGRES_EPOCH_JDATE - UNIX_EPOCH_JDATE} * USECS_PER_DAY;

// Division rounded down, so that a time before 1970 goes to the earlier unit.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// The time a v6 or v7 value carries, in 100 ns units since 1970-01-01 (negative before it,
// as a v6 value from 1582 on can be); false for a value that is neither in the layout.
bool embedded_time(const std::uint8_t* u, std::uint32_t layout, std::int64_t* ticks) {
    std::uint64_t millis;
    switch (get_timestamp(u, layout, &millis)) {
        case 7: *ticks = static_cast<std::int64_t>(millis) * 10'000; return true;
        case 6:
            *ticks =
                static_cast<std::int64_t>(v6_gregorian_in(u, layout)) - static_cast<std::int64_t>(kGregorianOffset);
            return true;
        default: return false;
    }
}

Datum bound(const char* function, TimestampTz ts, std::uint32_t counter, std::uint8_t random_byte) {
    std::uint8_t u[16];
    fields::v7_head(u, millis_argument(function, ts, kV7TimeLimit - 1), counter);
    std::memset(u + 10, random_byte, 6);
    return uuid_datum(u);
}

}  // namespace

// uuid_version(u, layout): the version nibble in RFC order; in SQL Server order 6 or 7 for
// a value recognised as one, else 0.
CORVANE_PG_FUNCTION(corvane_uuid_version) {
    const pg_uuid_t* u = PG_GETARG_UUID_P(0);
    PG_RETURN_INT32(static_cast<std::int32_t>(version(u->data, layout_argument("uuid_version", PG_GETARG_TEXT_PP(1)))));
}

// uuid_unix_ms(u, layout): Unix milliseconds, rounded down; NULL for a value with no time.
CORVANE_PG_FUNCTION(corvane_uuid_unix_ms) {
    const pg_uuid_t* u = PG_GETARG_UUID_P(0);
    const std::uint32_t layout = layout_argument("uuid_unix_ms", PG_GETARG_TEXT_PP(1));
    std::uint64_t v7_millis;
    switch (get_timestamp(u->data, layout, &v7_millis)) {
        case 7: PG_RETURN_INT64(static_cast<std::int64_t>(v7_millis));
        case 6: PG_RETURN_INT64(v6_signed_unix_millis_in(u->data, layout));
        default: PG_RETURN_NULL();
    }
}

// uuid_timestamp(u, layout): the time to the microsecond; NULL for a value with no time.
CORVANE_PG_FUNCTION(corvane_uuid_timestamp) {
    const pg_uuid_t* u = PG_GETARG_UUID_P(0);
    std::int64_t ticks;
    if (!embedded_time(u->data, layout_argument("uuid_timestamp", PG_GETARG_TEXT_PP(1)), &ticks)) PG_RETURN_NULL();
    PG_RETURN_TIMESTAMPTZ(floor_div(ticks, 10) - kPostgresEpochMicros);
}

// The lowest and highest v7 values of a millisecond: counter and random bits all 0 or all 1.
CORVANE_PG_FUNCTION(corvane_uuid7_min) { return bound("uuid7_min", PG_GETARG_TIMESTAMPTZ(0), 0, 0x00); }

CORVANE_PG_FUNCTION(corvane_uuid7_max) { return bound("uuid7_max", PG_GETARG_TIMESTAMPTZ(0), kMaxV7Batch - 1, 0xFF); }

CORVANE_PG_FUNCTION(corvane_uuid_to_sql_order) {
    std::uint8_t u[16];
    std::memcpy(u, PG_GETARG_UUID_P(0)->data, 16);
    if (is_rfc(u, 7, kLayoutRfc)) {
        v7_to_sql_order(u);
    } else if (is_rfc(u, 6, kLayoutRfc)) {
        v6_to_sql_order(u);
    } else {
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("uuid_to_sql_order: u is not a v6 or v7 UUID in RFC 9562 order")));
    }
    return uuid_datum(u);
}

CORVANE_PG_FUNCTION(corvane_uuid_to_rfc_order) {
    std::uint8_t u[16];
    std::memcpy(u, PG_GETARG_UUID_P(0)->data, 16);
    switch (recognise_sql_order(u)) {
        case 7: v7_to_rfc_order(u); break;
        case 6: v6_to_rfc_order(u); break;
        default:
            ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                            errmsg("uuid_to_rfc_order: u is not a v6 or v7 UUID in SQL Server order")));
    }
    return uuid_datum(u);
}
