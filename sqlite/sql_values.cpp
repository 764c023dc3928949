// SQL arguments in, results and errors out.
#include "sql_values.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/clock.hpp"
#include "core/uuid_constants.hpp"
#include "uuid_text.hpp"

namespace corvane::sql {

// The function's name and ": " go in first, then the formatted rest fills what is left of the 256
// bytes, so "uuid7" leaves 249 bytes for the message after "uuid7: ".
ErrorText::ErrorText(const char* function, const char* format, ...) noexcept {
    sqlite3_snprintf(sizeof text_, text_, "%s: ", function);
    // The length is measured with strlen because sqlite3_snprintf returns the buffer, not a count;
    // a name that fills the buffer leaves one byte, and the rest is cut to nothing.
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
            // An INTEGER is shown as its signed value, so a refused -5 reads "not -5".
            sqlite3_snprintf(sizeof d.text, d.text, "%lld", static_cast<long long>(sqlite3_value_int64(value)));
            break;
        case SQLITE_FLOAT: {
            // The fewest significant digits, from SQLite's 15, that read back as the same
            // number, so that 1797525136309.0002 is not shown as 1797525136309.0. 17 always
            // do; strtod reads with the C library's locale, so where that writes another
            // decimal point than SQLite's '.', the text takes 17.
            const double number = sqlite3_value_double(value);
            for (int digits = 15; digits <= 17; ++digits) {
                sqlite3_snprintf(sizeof d.text, d.text, "%!.*g", digits, number);
                // A non-finite number stops at the first pass: NaN never compares equal to itself,
                // so without the isfinite test the loop would run to 17 for nothing.
                if (!std::isfinite(number) || std::strtod(d.text, nullptr) == number) break;
            }
            break;
        }
        case SQLITE_TEXT: sqlite3_snprintf(sizeof d.text, d.text, "text"); break;
        // Only the length is asked for, which a zeroblob knows without being expanded, so
        // describing a value never takes memory.
        case SQLITE_BLOB: sqlite3_snprintf(sizeof d.text, d.text, "a %d-byte BLOB", sqlite3_value_bytes(value)); break;
        // The default case is SQLITE_NULL.
        default: sqlite3_snprintf(sizeof d.text, d.text, "NULL"); break;
    }
    return d;
}

bool whole_number(sqlite3_value* value, std::uint64_t max, std::uint64_t* out) noexcept {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 n = sqlite3_value_int64(value);
            // A negative is refused before the cast, since -1 would become 2^64-1 and pass when
            // max is UINT64_MAX.
            if (n < 0 || static_cast<std::uint64_t>(n) > max) return false;
            *out = static_cast<std::uint64_t>(n);
            return true;
        }
        case SQLITE_FLOAT: {
            // Milliseconds computed in SQL (unixepoch() * 1000.0) arrive as REAL; a fraction
            // is refused rather than silently dropped. Every max here is exact as a double.
            const double d = sqlite3_value_double(value);
            // The negated test also refuses NaN, for which every comparison is false; 1000.0 gives
            // 1000, 1.5 fails the floor test, and -0.0 passes as 0.
            if (!(d >= 0 && d <= static_cast<double>(max)) || d != std::floor(d)) return false;
            *out = static_cast<std::uint64_t>(d);
            return true;
        }
        // TEXT, BLOB and NULL are refused, so the text '12' is not converted to a number.
        default: return false;
    }
}

// This stops at the first NULL; with argc 0 it returns false.
bool any_null(int argc, sqlite3_value** argv) noexcept {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    }
    return false;
}

// The user data is taken as the NUL-terminated name the function was registered with.
const char* function_name(sqlite3_context* ctx) noexcept { return static_cast<const char*>(sqlite3_user_data(ctx)); }

// A length of -1 has SQLite read the message up to its NUL; SQLite copies it, so the stack
// ErrorText may go out of scope.
void report(sqlite3_context* ctx, const ErrorText& error) noexcept { sqlite3_result_error(ctx, error.c_str(), -1); }

namespace {

// SQLite's own error for want of memory, which ends the statement.
bool out_of_memory(sqlite3_context* ctx) noexcept {
    sqlite3_result_error_nomem(ctx);
    // False is returned so a reader can end with `return out_of_memory(ctx)`.
    return false;
}

}  // namespace

bool read_bytes(sqlite3_context* ctx, sqlite3_value* value, Bytes* out) noexcept {
    const void* data;
    int size;
    if (sqlite3_value_type(value) == SQLITE_TEXT) {
        // The text first, then its length as converted. Text, even empty, is never null
        // but for want of memory.
        data = sqlite3_value_text(value);
        if (data == nullptr) return out_of_memory(ctx);
        size = sqlite3_value_bytes(value);
    } else {
        // The length first: a zeroblob knows it before it is expanded, and a failed
        // expansion leaves the value NULL, of length 0.
        size = sqlite3_value_bytes(value);
        data = sqlite3_value_blob(value);
        if (data == nullptr && size > 0) return out_of_memory(ctx);
    }
    *out = {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
    return true;
}

bool read_uuid(sqlite3_context* ctx, sqlite3_value* value, const char* argument, std::uint8_t* out) noexcept {
    Bytes bytes;
    switch (sqlite3_value_type(value)) {
        case SQLITE_BLOB:
            // The length is checked before the bytes are read: a zeroblob of another length
            // is not expanded to be refused.
            if (sqlite3_value_bytes(value) != 16) break;
            // The length is already 16 here, yet read_bytes can still fail if expanding a zeroblob
            // finds no memory.
            if (!read_bytes(ctx, value, &bytes)) return false;
            std::memcpy(out, bytes.data, 16);
            return true;
        case SQLITE_TEXT:
            if (!read_bytes(ctx, value, &bytes)) return false;
            // The length is passed, so text with a NUL inside fails instead of being read only up
            // to it.
            if (parse_uuid_text(reinterpret_cast<const char*>(bytes.data), bytes.size, Braces::Paired, out))
                return true;
            // Text that is not a UUID gets its own message, since describe would only say "text".
            report(ctx, ErrorText(function_name(ctx),
                                  "%s must be a 16-byte BLOB or UUID text, not text that is no UUID", argument));
            return false;
        default: break;
    }
    // NULL, INTEGER, REAL and a BLOB of any length but 16 end here; a 15-byte BLOB reads "not a
    // 15-byte BLOB".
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
            // Any other integer, or a REAL even when it holds a whole number, falls through to the
            // error.
            if (n == kLayoutRfc || n == kLayoutSql) {
                *out = static_cast<std::uint32_t>(n);
                return true;
            }
            break;
        }
        case SQLITE_TEXT: {
            Bytes bytes;
            if (!read_bytes(ctx, value, &bytes)) return false;
            const auto* text = reinterpret_cast<const char*>(bytes.data);
            // The exact length of 3 refuses 'rfcx' and 'rf', because strnicmp compares only the
            // first three bytes; case is ignored, so 'RFC' and 'Sql' are taken.
            const bool three = bytes.size == 3;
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

bool clock_millis(const char* function, std::uint64_t max, std::uint64_t* out, ErrorText* error) noexcept {
    if (!now_unix_millis(out)) {
        *error = ErrorText(function, "the system clock could not be read");
        return false;
    }
    // The last millisecond itself, max, is allowed.
    if (*out <= max) return true;
    *error = ErrorText(function, "the system clock is past this version's last millisecond, %llu",
                       static_cast<unsigned long long>(max));
    return false;
}

bool read_clock(sqlite3_context* ctx, std::uint64_t max, std::uint64_t* out) noexcept {
    ErrorText error;
    if (clock_millis(function_name(ctx), max, out, &error)) return true;
    report(ctx, error);
    return false;
}

ErrorText no_next_millisecond(const char* function) noexcept {
    return ErrorText(function, "the time of the clock's values %s", kLastMillisecondWrapText);
}

void report_generation_error(sqlite3_context* ctx, GenerationResult result) noexcept {
    // The core's text is cut to 200 bytes, then cut again to what the 256-byte ErrorText leaves
    // after the name.
    char text[200];
    format_generation_error(result, text, sizeof text);
    report(ctx, ErrorText(function_name(ctx), "%s", text));
}

void result_uuid(sqlite3_context* ctx, const std::uint8_t* uuid) noexcept {
    // SQLITE_TRANSIENT has SQLite copy the 16 bytes before returning, so the caller's buffer may
    // be a local.
    sqlite3_result_blob(ctx, uuid, 16, SQLITE_TRANSIENT);
}

}  // namespace corvane::sql
