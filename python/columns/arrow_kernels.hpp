// Kernels over the buffers of one Arrow array: a UUID column (arrow.uuid or
// fixed_size_binary(16), or binary, large_binary and binary_view whose rows are 16 bytes)
// or a column of texts or names (string, large_string, string_view and the binary kinds). No Python here: each
// kernel reads checked buffers and writes buffers its caller sized for `length` rows.
// Output validity bitmaps start at bit 0; an output row of an input null is null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvane.h"

namespace corvane::columns {

// The most data buffers a view column may have here; its caller reads one with more
// through the offsets form.
inline constexpr std::size_t kMaxViewBuffers = 32;
// The width of a view, the offset_width that marks a view column.
inline constexpr std::uint8_t kViewWidth = 16;

// The buffers of one array, each with its size in bytes, and the array's slice.
struct ArrowColumn {
    const std::uint8_t* validity = nullptr;  // null: every row is valid
    std::uint64_t validity_size = 0;
    const std::uint8_t* offsets = nullptr;  // offsets or views; null: rows of `fixed_width` bytes
    std::uint64_t offsets_size = 0;
    std::uint8_t offset_width = 0;  // 4 or 8 for offsets, kViewWidth for views
    std::uint32_t fixed_width = 16;
    const std::uint8_t* data = nullptr;  // of fixed-width rows and offsets
    std::uint64_t data_size = 0;
    // The data buffers of a view column.
    const std::uint8_t* view_data[kMaxViewBuffers] = {};
    std::uint64_t view_data_size[kMaxViewBuffers] = {};
    std::uint32_t view_buffers = 0;
    std::uint64_t offset = 0;  // of the slice, in rows
    std::uint64_t length = 0;

    bool is_valid(std::uint64_t row) const noexcept {
        const std::uint64_t bit = offset + row;
        return validity == nullptr || (validity[bit >> 3] >> (bit & 7) & 1) != 0;
    }
    // The row's bytes; only for a column that passed check_column.
    const std::uint8_t* value(std::uint64_t row, std::uint64_t* size) const noexcept;
};

// What is wrong with a column: the first fault found, and the row it lies in.
enum class ColumnFault : std::uint8_t {
    None,
    ShortValidity,   // the bitmap ends before the slice
    ShortOffsets,    // the offsets (or views) end before the slice
    ShortData,       // the data of fixed-width rows ends before the slice
    BadOffsets,      // a row's offsets decrease or point past the data; a view past its buffer
    NotSixteenBytes  // a valid row of a UUID column is not 16 bytes
};

struct ColumnCheck {
    ColumnFault fault = ColumnFault::None;
    std::uint64_t row = 0;       // for BadOffsets and NotSixteenBytes
    std::uint64_t row_size = 0;  // for NotSixteenBytes
};

// Checks every size and every offset before any row is read (of a view column, the views
// of the valid rows, the only ones read); `uuids` asks in addition that each valid row be
// 16 bytes. With `views_at_reading`, a view column's views are left to the kernel, which
// checks each one just before it reads the row (from_text, saving a pass over them).
ColumnCheck check_column(const ArrowColumn& column, bool uuids, bool views_at_reading = false) noexcept;

// The rows' validity into `out` from bit 0 (whole bytes written); the number of nulls.
std::uint64_t copy_validity(const ArrowColumn& column, std::uint8_t* out) noexcept;

// Canonical lower-case text, 36 bytes a row (a null row too, as zeros' text), with
// `length + 1` offsets of `offset_width` bytes, or with `length` views into `out` (buffer
// 0) when offset_width is kViewWidth.
void to_text(const ArrowColumn& uuids, std::uint8_t* offsets, std::uint8_t offset_width, char* out) noexcept;

// What a row-wise kernel reports: the number of nulls written, or the first row that
// failed when the caller asked for errors.
struct RowsResult {
    bool ok = true;
    std::uint64_t nulls = 0;
    std::uint64_t bad_row = 0;
    bool bad_view = false;  // the row failed for a view outside its buffer, not for its value
};

// 16 bytes a row from texts in the forms of read_uuid_text; a text that is none of
// them fails the call, or is null when `nulls` is set. `validity` as copy_validity's. The
// views of a view column are checked here, row by row (check_column's views_at_reading).
RowsResult from_text(const ArrowColumn& texts, bool nulls, std::uint8_t* out, std::uint8_t* validity) noexcept;

// The version of each row in `layout` (uuid_version's rule), 0 for a null row.
void versions(const ArrowColumn& uuids, std::uint32_t layout, std::uint8_t* out) noexcept;

// The variant code of each row (uuid_variant's rule: 1 NCS, 2 RFC 9562, 3 Microsoft,
// 4 future), 0 for a null row.
void variants(const ArrowColumn& uuids, std::uint8_t* out) noexcept;

// One bit a row: whether the row is an RFC 9562 value of `version` in `layout`.
void rfc_flags(const ArrowColumn& uuids, std::uint32_t version, std::uint32_t layout, std::uint8_t* out) noexcept;

// The Unix milliseconds of each v6 or v7 value in `layout` (a v6 time before 1970
// negative), null for every other row.
std::uint64_t unix_millis(const ArrowColumn& uuids, std::uint32_t layout, std::int64_t* out,
                          std::uint8_t* validity) noexcept;

// Each v6 or v7 row moved into `to_layout`'s order from the other; a row that is no v6
// or v7 value in the order it is read in fails the call, or is null when `nulls` is set.
RowsResult reorder(const ArrowColumn& uuids, std::uint32_t to_layout, bool nulls, std::uint8_t* out,
                   std::uint8_t* validity) noexcept;

// 16 bytes a row whose byte-wise order is SQL Server's uniqueidentifier order of the rows.
void sql_server_keys(const ArrowColumn& uuids, std::uint8_t* out) noexcept;

// One bit a row: whether the row is a v7 value in `layout` whose millisecond lies in
// [start, end].
void v7_in_range(const ArrowColumn& uuids, std::uint32_t layout, std::uint64_t start, std::uint64_t end,
                 std::uint8_t* out) noexcept;

// Views of `rows` 16-byte values held one after another in `data` (buffer 0), so that a
// UUID column is also a binary_view column without a copy of its data.
void uuid_views(const std::uint8_t* data, std::uint64_t rows, std::uint8_t* views) noexcept;

// The v5 value of each name (its bytes as they are) in `namespace_uuid`; 16 zero bytes
// for a null row. A name past 4 GiB, more than the export takes, fails the call.
RowsResult v5_of_names(const ArrowColumn& names, const std::uint8_t* namespace_uuid, decltype(&uuid_new_v5) new_v5,
                       std::uint8_t* out) noexcept;

}  // namespace corvane::columns
