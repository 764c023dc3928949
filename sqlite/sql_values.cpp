// SQL arguments in, results and errors out.
#include "sql_values.hpp"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/clock.hpp"
#include "core/uuid_constants.hpp"
#include "uuid_text.hpp"

namespace corvane::sql {

ErrorText::ErrorText(const char* function, const char* format, ...) noexcept {
    sqlite3_snprintf(sizeof text_, text_, "%s: ", function);
    const int used = static_cast<int>(std::strlen(text_));
    va_list args;
    va_start(args, format);
    sqlite3_vsnprintf(static_cast<int>(sizeof text_) - used, text_ + used, format, args);
    va_end(args);
}

ValueDescription describe(sqlite3_value* value) noexcept {
    ValueDescription d;
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            sqlite3_snprintf(sizeof d.text, d.text, "%lld", static_cast<long long>(sqlite3_value_int64(value)));
            break;
        case SQLITE_FLOAT: sqlite3_snprintf(sizeof d.text, d.text, "%!.15g", sqlite3_value_double(value)); break;
        case SQLITE_TEXT: sqlite3_snprintf(sizeof d.text, d.text, "text"); break;
        case SQLITE_BLOB: sqlite3_snprintf(sizeof d.text, d.text, "a %d-byte BLOB", sqlite3_value_bytes(value)); break;
        default: sqlite3_snprintf(sizeof d.text, d.text, "NULL"); break;
    }
    return d;
}

bool whole_number(sqlite3_value* value, std::uint64_t max, std::uint64_t* out) noexcept {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_value_int64(value);
            if (n < 0 || static_cast<std::uint64_t>(n) > max) return false;
            *out = static_cast<std::uint64_t>(n);
            return true;
        }
        case SQLITE_FLOAT: {
            // Milliseconds computed in SQL (unixepoch() * 1000.0) arrive as REAL; a fraction
            // is refused rather than silently dropped. Every max here is exact as a double.
            const double d = sqlite3_value_double(value);
            if (!(d >= 0 && d <= static_cast<double>(max)) || d != std::floor(d)) return false;
            *out = static_cast<std::uint64_t>(d);
            return true;
        }
        default: return false;
    }
}

bool any_null(int argc, sqlite3_value** argv) noexcept {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    }
    return false;
}

const char* function_name(sqlite3_context* ctx) noexcept { return static_cast<const char*>(sqlite3_user_data(ctx)); }

void report(sqlite3_context* ctx, const ErrorText& error) noexcept { sqlite3_result_error(ctx, error.c_str(), -1); }

bool read_uuid(sqlite3_context* ctx, sqlite3_value* value, const char* argument, std::uint8_t* out) noexcept {
    switch (sqlite3_value_type(value)) {
        case SQLITE_BLOB:
            if (sqlite3_value_bytes(value) == 16) {
                const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
                for (int i = 0; i < 16; ++i) out[i] = bytes[i];
                return true;
            }
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            if (parse_uuid_text(text, static_cast<std::size_t>(sqlite3_value_bytes(value)), out)) return true;
            report(ctx, ErrorText(function_name(ctx),
                                  "%s must be a 16-byte BLOB or UUID text, not text that is no UUID", argument));
            return false;
        }
        default: break;
    }
    report(ctx, ErrorText(function_name(ctx), "%s must be a 16-byte BLOB or UUID text, not %s", argument,
                          describe(value).text));
    return false;
}

bool read_whole(sqlite3_context* ctx, sqlite3_value* value, const char* argument, std::uint64_t max,
                std::uint64_t* out) noexcept {
    if (whole_number(value, max, out)) return true;
    report(ctx, ErrorText(function_name(ctx), "%s must be an integer from 0 to %llu, not %s", argument,
                          static_cast<unsigned long long>(max), describe(value).text));
    return false;
}

bool read_layout(sqlite3_context* ctx, sqlite3_value* value, std::uint32_t* out) noexcept {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_value_int64(value);
            if (n == kLayoutRfc || n == kLayoutSql) {
                *out = static_cast<std::uint32_t>(n);
                return true;
            }
            break;
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const bool three = sqlite3_value_bytes(value) == 3;
            if (three && sqlite3_strnicmp(text, "rfc", 3) == 0) {
                *out = kLayoutRfc;
                return true;
            }
            if (three && sqlite3_strnicmp(text, "sql", 3) == 0) {
                *out = kLayoutSql;
                return true;
            }
            break;
        }
        default: break;
    }
    report(ctx, ErrorText(function_name(ctx),
                          "layout must be 1 or 'rfc' (RFC 9562 order), or 2 or 'sql' (SQL Server order), not %s",
                          describe(value).text));
    return false;
}

bool read_clock(sqlite3_context* ctx, std::uint64_t* out) noexcept {
    if (now_unix_millis(out)) return true;
    report(ctx, ErrorText(function_name(ctx), "the system clock could not be read"));
    return false;
}

void result_uuid(sqlite3_context* ctx, const std::uint8_t* uuid) noexcept {
    sqlite3_result_blob(ctx, uuid, 16, SQLITE_TRANSIENT);
}

}  // namespace corvane::sql
