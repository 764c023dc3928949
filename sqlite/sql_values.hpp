// Reading the SQL arguments and setting the results, with the errors that every function
// words alike: "<function>: <argument> must be ..., not <what was given>". A function's
// name is the user data it is registered with (sql_functions.hpp), so its errors find it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.hpp"
#include "sql_api.hpp"

namespace corvane::sql {

// An error text built on the stack, with SQLite's own printf: the function's name, ": ",
// then the formatted rest, cut to fit.
class ErrorText {
public:
    ErrorText() noexcept { text_[0] = '\0'; }
    ErrorText(const char* function, const char* format, ...) noexcept;
    const char* c_str() const noexcept { return text_; }

private:
    char text_[256];
};

// A short description of what an argument holds, for the "not ..." end of an error: the
// number itself (a REAL in the fewest digits that read back as the same number), "text"
// or "a 15-byte BLOB". It reads no argument's bytes.
struct ValueDescription {
    char text[48];
};
ValueDescription describe(sqlite3_value* value) noexcept;

// 0 to max from an INTEGER, or from a REAL that holds such a whole number exactly; false
// for anything else.
bool whole_number(sqlite3_value* value, std::uint64_t max, std::uint64_t* out) noexcept;

// Every function answers NULL when any argument is NULL, before reading the others.
bool any_null(int argc, sqlite3_value** argv) noexcept;

const char* function_name(sqlite3_context* ctx) noexcept;
void report(sqlite3_context* ctx, const ErrorText& error) noexcept;

// The bytes of a TEXT (as UTF-8) or BLOB argument: the only way any function reads them.
// Making them may take memory (a zeroblob to expand, text to convert from a UTF-16
// database), and SQLite then hands a null pointer for a value whose length is known: that
// ends the statement with SQLite's own "out of memory", and false. A zero-length BLOB may
// have a null pointer; its size is 0.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
};
[[nodiscard]] bool read_bytes(sqlite3_context* ctx, sqlite3_value* value, Bytes* out) noexcept;

// The readers set the call's error and return false when the argument cannot serve.
// A UUID argument is a 16-byte BLOB, or text, whole, in a form that parse_uuid_text reads
// with its braces paired.
[[nodiscard]] bool read_uuid(sqlite3_context* ctx, sqlite3_value* value, const char* argument,
                             std::uint8_t* out) noexcept;
[[nodiscard]] bool read_whole(sqlite3_context* ctx, sqlite3_value* value, const char* argument, std::uint64_t max,
                              std::uint64_t* out) noexcept;
// A layout: 1 or 'rfc' (RFC 9562 order), 2 or 'sql' (SQL Server order), as the core takes it.
[[nodiscard]] bool read_layout(sqlite3_context* ctx, sqlite3_value* value, std::uint32_t* out) noexcept;
// The wall clock's Unix milliseconds, for generators called without a time: at most max,
// the version's last millisecond. False with the function's error in *error.
[[nodiscard]] bool clock_millis(const char* function, std::uint64_t max, std::uint64_t* out, ErrorText* error) noexcept;
// The same, as the call's error.
[[nodiscard]] bool read_clock(sqlite3_context* ctx, std::uint64_t max, std::uint64_t* out) noexcept;

// A failed generation as the core words it ("random source failed: ..."), after the name.
void report_generation_error(sqlite3_context* ctx, GenerationResult result) noexcept;

// The error of the clock's v7 values (uuid7(), uuid7_series(n)) once their position
// reached the counter's wrap at the last millisecond, as the column fills word it: values
// of a time given always fit in it.
ErrorText no_next_millisecond(const char* function) noexcept;

void result_uuid(sqlite3_context* ctx, const std::uint8_t* uuid) noexcept;

}  // namespace corvane::sql
