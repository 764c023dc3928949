// uuid7, uuid6, uuid4 and uuid5: one value per call, as a 16-byte BLOB in RFC order. The
// random bytes come from the calling thread's pool (sql_random.hpp), a v7 value's place
// from the extension's v7 order (sql_v7_order.hpp).
#include "core/single_uuid.hpp"
#include "core/time_fields.hpp"
#include "core/uuid_constants.hpp"
#include "sql_functions.hpp"
#include "sql_random.hpp"
#include "sql_v7_order.hpp"
#include "sql_values.hpp"

namespace corvane::sql {
namespace {

// The call's time: its one argument, else the wall clock.
bool millis_argument(sqlite3_context* ctx, int argc, sqlite3_value** argv, std::uint64_t max,
                     std::uint64_t* out) noexcept {
    return argc == 0 ? read_clock(ctx, max, out) : read_whole(ctx, argv[0], "unix_ms", max, out);
}

// n random bytes for the call's value, or the call's error.
bool random_bytes(sqlite3_context* ctx, std::uint8_t* out, std::size_t n) noexcept {
    const std::int32_t code = take_random(out, n);
    if (code == 0) return true;
    report_generation_error(ctx, {Status::RandomSourceFailed, code});
    return false;
}

void uuid7(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint64_t millis;
    if (any_null(argc, argv) || !millis_argument(ctx, argc, argv, kV7TimeLimit - 1, &millis)) return;
    std::uint8_t u[16];
    if (!random_bytes(ctx, u + 10, 6)) return;
    V7Reservation place;
    // Only a value of the clock can fail here: its order reached the last millisecond.
    if (!reserve_v7(millis, 1, argc == 0, &place).ok())
        return report(ctx, no_next_millisecond(function_name(ctx), argc == 0));
    fields::v7_head(u, place.run.unix_millis, place.run.first);
    result_uuid(ctx, u);
}

void uuid6(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint64_t millis;
    if (any_null(argc, argv) || !millis_argument(ctx, argc, argv, kV6MaxUnixMillis, &millis)) return;
    std::uint8_t u[16];
    if (!random_bytes(ctx, u + 8, 8)) return;
    store_be64(u, fields::v6_high(millis));
    store_be64(u + 8, fields::v6_low(u + 8));
    result_uuid(ctx, u);
}

void uuid4(sqlite3_context* ctx, int, sqlite3_value**) noexcept {
    std::uint8_t u[16];
    if (mint_v4(ctx, u)) result_uuid(ctx, u);
}

// The name's bytes: text as UTF-8 (as uuid.uuid5 hashes a str), a BLOB as it is.
void uuid5(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint8_t ns[16];
    if (any_null(argc, argv) || !read_uuid(ctx, argv[0], "namespace", ns)) return;
    const int type = sqlite3_value_type(argv[1]);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        report(ctx, ErrorText(function_name(ctx), "name must be text or a BLOB, not %s", describe(argv[1]).text));
        return;
    }
    Bytes name;
    if (!read_bytes(ctx, argv[1], &name)) return;
    std::uint8_t u[16];
    new_v5(ns, name.data, name.size, u);
    result_uuid(ctx, u);
}

}  // namespace

bool mint_v4(sqlite3_context* ctx, std::uint8_t* out) noexcept {
    if (!random_bytes(ctx, out, 16)) return false;
    set_v4_fields(out);
    return true;
}

namespace {

constexpr Function kGenerators[] = {
    {"uuid7", 0, kGenerator, uuid7}, {"uuid7", 1, kGenerator, uuid7}, {"uuid6", 0, kGenerator, uuid6},
    {"uuid6", 1, kGenerator, uuid6}, {"uuid4", 0, kGenerator, uuid4}, {"uuid5", 2, kPure, uuid5},
};

}  // namespace

std::span<const Function> generator_functions() noexcept { return kGenerators; }

}  // namespace corvane::sql
