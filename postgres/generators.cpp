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

// The first value of a placed run.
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

bool all_ascii(const char* chars, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(chars[i]) >= 0x80) return false;
    return true;
}

// The name's characters as UTF-8: an ASCII name as it is, whatever the server's encoding
// (every one keeps ASCII as it is); any other through the server's conversion, whose
// failure (no conversion to UTF-8, as for MULE_INTERNAL, or bytes that are no UTF-8 in a
// SQL_ASCII database) is raised as uuid5's own. *utf8_len is the converted length.
const char* name_as_utf8(const char* chars, int len, std::size_t* utf8_len) {
    *utf8_len = static_cast<std::size_t>(len);
    if (all_ascii(chars, *utf8_len)) return chars;
    const MemoryContext caller = CurrentMemoryContext;
    const char* volatile utf8 = nullptr;
    PG_TRY();
    { utf8 = pg_server_to_any(chars, len, PG_UTF8); }
    PG_CATCH();
    {
        MemoryContextSwitchTo(caller);
        const ErrorData* failure = CopyErrorData();
        FlushErrorState();
        ereport(ERROR, (errcode(failure->sqlerrcode),
                        errmsg("uuid5: name cannot be read as UTF-8 in this database's encoding, %s",
                               GetDatabaseEncodingName()),
                        errdetail("%s", failure->message),
                        errhint("Pass the name's UTF-8 bytes as bytea: uuid5(namespace, name bytea).")));
    }
    PG_END_TRY();
    // A converted copy ends in a NUL, and text holds none of its own.
    if (utf8 != chars) *utf8_len = strlen(utf8);
    return utf8;
}

}  // namespace

// uuid7(): the clock's millisecond, in line after every value of the clock handed out before.
CORVANE_PG_FUNCTION(corvane_uuid7_now) { return mint_v7("uuid7", place_clock_values("uuid7", 1)); }

// uuid7(ts): the millisecond of ts, with the next counter value of the caller's times.
CORVANE_PG_FUNCTION(corvane_uuid7_at) {
    const std::uint64_t millis = millis_argument("uuid7", PG_GETARG_TIMESTAMPTZ(0), kV7TimeLimit - 1);
    return mint_v7("uuid7", place_given_values(millis, 1));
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
    std::size_t utf8_len;
    const char* utf8 = name_as_utf8(VARDATA_ANY(name), static_cast<int>(VARSIZE_ANY_EXHDR(name)), &utf8_len);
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
