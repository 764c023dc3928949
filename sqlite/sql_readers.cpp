// What a value says and the byte orders it can be held in: uuid_version, uuid_unix_ms,
// the v7 bounds of a millisecond, and the conversions to and from SQL Server order.
#include <cstring>

#include "core/inspect.hpp"
#include "core/layout.hpp"
#include "core/time_fields.hpp"
#include "core/timestamp.hpp"
#include "core/uuid_constants.hpp"
#include "sql_functions.hpp"
#include "sql_values.hpp"

namespace corvane::sql {
namespace {

// Only two layouts are named in messages: any layout other than kLayoutRfc is reported as SQL
// Server order.
const char* order_name(std::uint32_t layout) noexcept { return layout == kLayoutRfc ? "RFC 9562" : "SQL Server"; }

// The value and its layout: the optional second argument, else RFC order.
bool uuid_in_layout(sqlite3_context* ctx, int argc, sqlite3_value** argv, std::uint8_t* u,
                    std::uint32_t* layout) noexcept {
    *layout = kLayoutRfc;
    // The layout is set to RFC before any read, so the one-argument forms keep kLayoutRfc. Reading
    // stops at the first argument that fails, and the caller then returns without setting a
    // result.
    return read_uuid(ctx, argv[0], "u", u) && (argc < 2 || read_layout(ctx, argv[1], layout));
}

void uuid_version(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    std::uint32_t layout;
    // A NULL in either argument returns before any result is set, so the call's result is SQLite's
    // default NULL.
    if (any_null(argc, argv) || !uuid_in_layout(ctx, argc, argv, u, &layout)) return;
    sqlite3_result_int(ctx, static_cast<int>(version(u, layout)));
}

void uuid_unix_ms(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    std::uint32_t layout;
    if (any_null(argc, argv) || !uuid_in_layout(ctx, argc, argv, u, &layout)) return;
    std::uint64_t v7_millis;
    // The returned version picks the branch: for 7 the millisecond comes back through v7_millis;
    // for 6 it is read from u again as a signed count.
    switch (get_timestamp(u, layout, &v7_millis)) {
        case 7: sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(v7_millis)); return;
        case 6: sqlite3_result_int64(ctx, v6_signed_unix_millis_in(u, layout)); return;
        default:
            report(ctx, ErrorText(function_name(ctx), "u is not a v6 or v7 UUID in %s order", order_name(layout)));
            return;
    }
}

// The lowest and highest v7 values of a millisecond: counter and random bits all 0 or all 1.
void v7_bound(sqlite3_context* ctx, int argc, sqlite3_value** argv, std::uint32_t counter,
              std::uint8_t random_byte) noexcept {
    std::uint64_t millis;
    if (any_null(argc, argv) || !read_whole(ctx, argv[0], "unix_ms", kV7TimeLimit - 1, &millis)) return;
    std::uint8_t u[16];
    // The head holds the millisecond and the counter. Bytes 10 to 15 are then all 0x00 for the
    // lowest value or all 0xFF for the highest.
    fields::v7_head(u, millis, counter);
    std::memset(u + 10, random_byte, 6);
    result_uuid(ctx, u);
}

void uuid7_min(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept { v7_bound(ctx, argc, argv, 0, 0x00); }

void uuid7_max(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    v7_bound(ctx, argc, argv, kMaxV7Batch - 1, 0xFF);
}

void uuid_to_sql_order(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    if (any_null(argc, argv) || !read_uuid(ctx, argv[0], "u", u)) return;
    // The version check reads u in RFC order, so input already in SQL Server order is refused
    // unless it also reads as an RFC v6 or v7.
    if (is_rfc(u, 7, kLayoutRfc)) {
        v7_to_sql_order(u);
    } else if (is_rfc(u, 6, kLayoutRfc)) {
        v6_to_sql_order(u);
    } else {
        report(ctx, ErrorText(function_name(ctx), "u is not a v6 or v7 UUID in RFC 9562 order"));
        return;
    }
    result_uuid(ctx, u);
}

void uuid_to_rfc_order(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    if (any_null(argc, argv) || !read_uuid(ctx, argv[0], "u", u)) return;
    // The version, as read in SQL Server layout, picks which conversion rewrites u in place.
    switch (recognise_sql_order(u)) {
        case 7: v7_to_rfc_order(u); break;
        case 6: v6_to_rfc_order(u); break;
        default: report(ctx, ErrorText(function_name(ctx), "u is not a v6 or v7 UUID in SQL Server order")); return;
    }
    result_uuid(ctx, u);
}

// Each entry has a fixed argument count, so functions with an optional layout appear twice and
// share one call that checks argc.
constexpr Function kReaders[] = {
    {"uuid_version", 1, kPure, uuid_version},
    {"uuid_version", 2, kPure, uuid_version},
    {"uuid_unix_ms", 1, kPure, uuid_unix_ms},
    {"uuid_unix_ms", 2, kPure, uuid_unix_ms},
    {"uuid7_min", 1, kPure, uuid7_min},
    {"uuid7_max", 1, kPure, uuid7_max},
    {"uuid_to_sql_order", 1, kPure, uuid_to_sql_order},
    {"uuid_to_rfc_order", 1, kPure, uuid_to_rfc_order},
};

}  // namespace

// The array is static, so the names that registration passes as user data stay valid for the
// process.
std::span<const Function> reader_functions() noexcept { return kReaders; }

}  // namespace corvane::sql
