// uuid(), uuid_str(X) and uuid_blob(X) with the behaviour of SQLite's own uuid extension,
// so that corvane can take its place: a v4 as lower-case text; X read from any text form
// that extension reads (up to the text's first NUL, as it reads a C string, and with its
// braces each optional) or from a 16-byte BLOB, and NULL, never an error, for anything it
// cannot read. Only a want of memory is an error, SQLite's own, as for every function.
#include <cstring>

#include "core/uuid_text.hpp"
#include "sql_functions.hpp"
#include "sql_values.hpp"
#include "uuid_text.hpp"

namespace corvane::sql {
namespace {

// True with the value in `out`; false for a NULL result, or with the statement's "out of
// memory" already set, which no result then replaces.
bool readable(sqlite3_context* ctx, sqlite3_value* value, std::uint8_t* out) noexcept {
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_BLOB && sqlite3_value_bytes(value) != 16) return false;
    if (type != SQLITE_BLOB && type != SQLITE_TEXT) return false;
    Bytes bytes;
    if (!read_bytes(ctx, value, &bytes)) return false;
    if (type == SQLITE_BLOB) {
        std::memcpy(out, bytes.data, 16);
        return true;
    }
    // Text is read as that extension reads it, as a C string: up to its first NUL.
    const auto* text = reinterpret_cast<const char*>(bytes.data);
    const void* nul = std::memchr(text, 0, bytes.size);
    const std::size_t length =
        nul == nullptr ? bytes.size : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    return parse_uuid_text(text, length, Braces::EachOptional, out);
}

void result_text(sqlite3_context* ctx, const std::uint8_t* u) noexcept {
    char text[kCanonicalTextLength];
    write_canonical_text(u, text);
    sqlite3_result_text(ctx, text, static_cast<int>(kCanonicalTextLength), SQLITE_TRANSIENT);
}

void uuid(sqlite3_context* ctx, int, sqlite3_value**) noexcept {
    std::uint8_t u[16];
    if (mint_v4(ctx, u)) result_text(ctx, u);
}

void uuid_str(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    if (readable(ctx, argv[0], u)) result_text(ctx, u);
}

void uuid_blob(sqlite3_context* ctx, int, sqlite3_value** argv) noexcept {
    std::uint8_t u[16];
    if (readable(ctx, argv[0], u)) result_uuid(ctx, u);
}

constexpr Function kCompat[] = {
    {"uuid", 0, kGenerator, uuid},
    {"uuid_str", 1, kPure, uuid_str},
    {"uuid_blob", 1, kPure, uuid_blob},
};

}  // namespace

std::span<const Function> compat_functions() noexcept { return kCompat; }

}  // namespace corvane::sql
