// uuid7, uuid6, uuid4 and uuid5: one value per call, minted by the core, in RFC 9562 order.
#include <cstdint>

#include "core/batch.hpp"
#include "core/single_uuid.hpp"
#include "core/uuid_constants.hpp"
#include "pg.hpp"
#include "v7_state.hpp"
#include "values.hpp"

using namespace corvane;
using namespace corvane::pg;

namespace {

// The first value of a reserved run.
Datum mint_v7(const char* function, const V7Run& run) {
    std::uint8_t u[16];
    if (!mint_v7_run(run, 0, 1, u).ok()) random_source_failed(function);
    return uuid_datum(u);
}

Datum mint_v6(const char* function, std::uint64_t millis) {
    std::uint8_t u[16];
    if (new_v6(millis, u) != Status::Ok) random_source_failed(function);
    return uuid_datum(u);
}

}  // namespace

// uuid7(): the clock's millisecond, in line after every value handed out before.
CORVANE_PG_FUNCTION(corvane_uuid7_now) {
    V7Run run;
    reserve_v7("uuid7", clock_millis("uuid7"), 1, &run);
    return mint_v7("uuid7", run);
}

// uuid7(ts): the millisecond of ts, with the next counter value.
CORVANE_PG_FUNCTION(corvane_uuid7_at) {
    const std::uint64_t millis = millis_argument("uuid7", PG_GETARG_TIMESTAMPTZ(0), kV7TimeLimit - 1);
    V7Run run;
    reserve_v7("uuid7", 0, 1, &run);
    run.unix_millis = millis;
    return mint_v7("uuid7", run);
}

CORVANE_PG_FUNCTION(corvane_uuid6_now) { return mint_v6("uuid6", clock_millis("uuid6")); }

CORVANE_PG_FUNCTION(corvane_uuid6_at) {
    return mint_v6("uuid6", millis_argument("uuid6", PG_GETARG_TIMESTAMPTZ(0), kV6MaxUnixMillis));
}

CORVANE_PG_FUNCTION(corvane_uuid4) {
    std::uint8_t u[16];
    if (new_v4(u) != Status::Ok) random_source_failed("uuid4");
    return uuid_datum(u);
}

// uuid5(namespace, name text): the name's characters as UTF-8, whatever the database's
// encoding, so that a name gives the same value everywhere (Python's uuid5 hashes a str
// as UTF-8 too).
CORVANE_PG_FUNCTION(corvane_uuid5_text) {
    const pg_uuid_t* ns = PG_GETARG_UUID_P(0);
    const text* name = PG_GETARG_TEXT_PP(1);
    const char* chars = VARDATA_ANY(name);
    const int len = static_cast<int>(VARSIZE_ANY_EXHDR(name));
    const char* utf8 = pg_server_to_any(chars, len, PG_UTF8);
    // A converted copy ends in a NUL, and text holds none of its own.
    const std::size_t utf8_len = utf8 == chars ? static_cast<std::size_t>(len) : strlen(utf8);
    std::uint8_t u[16];
    new_v5(ns->data, reinterpret_cast<const std::uint8_t*>(utf8), utf8_len, u);
    return uuid_datum(u);
}

// uuid5(namespace, name bytea): the bytes as they are.
CORVANE_PG_FUNCTION(corvane_uuid5_bytea) {
    const pg_uuid_t* ns = PG_GETARG_UUID_P(0);
    const bytea* name = PG_GETARG_BYTEA_PP(1);
    std::uint8_t u[16];
    new_v5(ns->data, reinterpret_cast<const std::uint8_t*>(VARDATA_ANY(name)), VARSIZE_ANY_EXHDR(name), u);
    return uuid_datum(u);
}
