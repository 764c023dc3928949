// uuid7, uuid6, uuid4 and uuid5: one value per call, minted by the core as a 16-byte
// BLOB in RFC order.
#include "core/generators.hpp"
#include "core/uuid_constants.hpp"
#include "sql_functions.hpp"
#include "sql_values.hpp"

namespace corvane::sql {
namespace {

// The call's time: its one argument, else the wall clock.
bool millis_argument(sqlite3_context* ctx, int argc, sqlite3_value** argv, std::uint64_t max,
                     std::uint64_t* out) noexcept {
    return argc == 0 ? read_clock(ctx, out) : read_whole(ctx, argv[0], "unix_ms", max, out);
}

void report_status(sqlite3_context* ctx, Status status) noexcept {
    // The argument checks run first, so a random source failure is all that is left.
    if (status == Status::RandomSourceFailed) report(ctx, ErrorText(function_name(ctx), "random source failed"));
}

void uuid7(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint64_t millis;
    if (any_null(argc, argv) || !millis_argument(ctx, argc, argv, kV7TimeLimit - 1, &millis)) return;
    std::uint8_t u[16];
    if (const GenerationResult result = new_v7(millis, u); !result.ok()) {
        char text[200];
        format_generation_error(result, text, sizeof text);
        report(ctx, ErrorText(function_name(ctx), "%s", text));
        return;
    }
    result_uuid(ctx, u);
}

void uuid6(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint64_t millis;
    if (any_null(argc, argv) || !millis_argument(ctx, argc, argv, kV6MaxUnixMillis, &millis)) return;
    std::uint8_t u[16];
    if (const Status status = new_v6(millis, u); status != Status::Ok) return report_status(ctx, status);
    result_uuid(ctx, u);
}

void uuid4(sqlite3_context* ctx, int, sqlite3_value**) noexcept {
    std::uint8_t u[16];
    if (const Status status = new_v4(u); status != Status::Ok) return report_status(ctx, status);
    result_uuid(ctx, u);
}

// The name's bytes: text as UTF-8 (as uuid.uuid5 hashes a str), a BLOB as it is.
void uuid5(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept {
    std::uint8_t ns[16];
    if (any_null(argc, argv) || !read_uuid(ctx, argv[0], "namespace", ns)) return;
    const std::uint8_t* name;
    switch (sqlite3_value_type(argv[1])) {
        case SQLITE_TEXT: name = sqlite3_value_text(argv[1]); break;
        case SQLITE_BLOB: name = static_cast<const std::uint8_t*>(sqlite3_value_blob(argv[1])); break;
        default:
            report(ctx, ErrorText(function_name(ctx), "name must be text or a BLOB, not %s", describe(argv[1]).text));
            return;
    }
    std::uint8_t u[16];
    new_v5(ns, name, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])), u);
    result_uuid(ctx, u);
}

constexpr Function kGenerators[] = {
    {"uuid7", 0, kGenerator, uuid7}, {"uuid7", 1, kGenerator, uuid7}, {"uuid6", 0, kGenerator, uuid6},
    {"uuid6", 1, kGenerator, uuid6}, {"uuid4", 0, kGenerator, uuid4}, {"uuid5", 2, kPure, uuid5},
};

}  // namespace

std::span<const Function> generator_functions() noexcept { return kGenerators; }

}  // namespace corvane::sql
