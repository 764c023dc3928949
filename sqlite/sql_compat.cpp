// uuid(), uuid_str(X) and uuid_blob(X) with the behaviour of SQLite's own uuid extension,
// so that corvane can take its place: a v4 as lower-case text; X read from any text form
// that extension reads (up to the text's first NUL, as it reads a C string) or from a
// 16-byte BLOB, and NULL, never an error, for anything it cannot read.
#include <cstring>

#include "core/generators.hpp"
#include "sql_functions.hpp"
#include "sql_values.hpp"
#include "uuid_text.hpp"

namespace corvane::sql {
namespace {

bool readable(sqlite3_value* value, std::uint8_t* out) noexcept {
    switch (sqlite3_value_type(value)) {
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return parse_uuid_text(text, std::strlen(text), out);
        }
        case SQLITE_BLOB:
            if (sqlite3_value_bytes(value) != 16) return false;
            std::memcpy(out, sqlite3_value_blob(value), 16);
            return true;
        default: return false;
    }
}

void result_text(sqlite3_context* ctx, const std::uint8_t* u) noexcept {
    char text[kUuidTextLength];
    format_uuid_text(u, text);
    sqlite3_result_text(ctx, text, static_cast<int>(kUuidTextLength), SQLITE_TRANSIENT);
}

void uuid(sqlite3_context* ctx, int, sqlite3_value**) noexcept {
    std::uint8_t u[16];
    if (new_v4(u) != Status::Ok) {
        report(ctx, ErrorText(function_name(ctx), "random source failed"));
        return;
    }
    result_text(ctx, u);
}

void uuid_str(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    if (readable(argv[0], u)) result_text(ctx, u);
}

void uuid_blob(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    if (readable(argv[0], u)) result_uuid(ctx, u);
}

constexpr Function kCompat[] = {
    {"uuid", 0, kGenerator, uuid},
    {"uuid_str", 1, kPure, uuid_str},
    {"uuid_blob", 1, kPure, uuid_blob},
};

}  // namespace

std::span<const Function> compat_functions() noexcept { return kCompat; }

}  // namespace corvane::sql
