// The column kernels: every UUID rule comes from the core (text, layouts, versions, times);
// what is here is the walk over Arrow's buffers.
#include "arrow_kernels.hpp"

#include <cstring>

#include "core/byte_order.hpp"
#include "core/inspect.hpp"
#include "core/layout.hpp"
#include "core/timestamp.hpp"
#include "core/uuid_constants.hpp"
#include "core/uuid_text.hpp"

namespace corvane::columns {

namespace {

// `index` counts entries, not bytes. Only widths 4 and 8 reach here: check_column refuses other
// widths, and views take their own path.
std::uint64_t load_offset(const ArrowColumn& column, std::uint64_t index) noexcept {
    const std::uint8_t* at = column.offsets + index * column.offset_width;
    if (column.offset_width == 4) {
        std::int32_t v;
        std::memcpy(&v, at, 4);
        // A negative offset reads as a huge one, which the checks refuse.
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    return load_native64(at);
}

std::uint32_t load_u32(const std::uint8_t* at) noexcept {
    std::uint32_t v;
    // memcpy reads four bytes at any alignment.
    std::memcpy(&v, at, 4);
    return v;
}

// A view: its length, then 12 inline bytes, or a 4-byte prefix, the buffer's index and
// the offset in it.
const std::uint8_t* view_value(const ArrowColumn& column, std::uint64_t index, std::uint64_t* size) noexcept {
    // Nothing here checks bounds. Callers first check the view with view_fits, either in
    // check_column or row by row in from_text.
    const std::uint8_t* view = column.offsets + kViewWidth * index;
    *size = load_u32(view);
    // A value of up to 12 bytes sits inline in the view's last 12 bytes.
    if (*size <= 12) return view + 4;
    // The buffer index is at byte 8 and the offset at byte 12.
    return column.view_data[load_u32(view + 8)] + load_u32(view + 12);
}

bool view_fits(const ArrowColumn& column, std::uint64_t index) noexcept {
    const std::uint8_t* view = column.offsets + kViewWidth * index;
    const std::uint64_t size = load_u32(view);
    if (size <= 12) return true;
    const std::uint32_t buffer = load_u32(view + 8);
    // The sum is computed in 64 bits, so a large offset cannot wrap. With offset 100, size 16 and
    // a 120-byte buffer, 116 <= 120 and the view fits.
    return buffer < column.view_buffers && load_u32(view + 12) + size <= column.view_data_size[buffer];
}

void store_offset(std::uint8_t* offsets, std::uint8_t width, std::uint64_t index, std::uint64_t value) noexcept {
    if (width == 4) {
        // With width 4, the value is cut to 32 bits. arrow_to_text limits the total text so that
        // every offset fits.
        const auto v = static_cast<std::uint32_t>(value);
        std::memcpy(offsets + index * 4, &v, 4);
    } else {
        store_native64(offsets + index * 8, value);
    }
}

// Writes one bit a row from bit 0, a byte at a time.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) noexcept : out_(out) {}
    void push(bool bit) noexcept {
        // The least significant bit comes first, which is Arrow's bitmap order. Bits past the last
        // row stay zero in the final byte.
        byte_ = static_cast<std::uint8_t>(byte_ | static_cast<unsigned>(bit) << filled_);
        if (++filled_ == 8) flush();
    }
    void finish() noexcept {
        // Without this call, a final partial byte of 1 to 7 rows would never be written.
        if (filled_ > 0) flush();
    }

private:
    void flush() noexcept {
        *out_++ = byte_;
        byte_ = 0;
        filled_ = 0;
    }
    std::uint8_t* out_;
    std::uint8_t byte_ = 0;
    unsigned filled_ = 0;
};

const std::uint8_t kZeros[16] = {};

// The row's 16 bytes, or zeros for a null row (whose bytes in a binary column may be of
// any length).
const std::uint8_t* uuid_or_zeros(const ArrowColumn& uuids, std::uint64_t row) noexcept {
    // A null row's bytes may be of any length or content. Zeros give every per-row function 16
    // defined bytes to read.
    if (!uuids.is_valid(row)) return kZeros;
    std::uint64_t size;
    // check_column, bound with `uuids`, has already found every valid row to be 16 bytes.
    return uuids.value(row, &size);
}

// What a row-wise kernel found in one row.
enum class Row : std::uint8_t { Written, NoValue, BadView };

// Runs `row_ok(i, out_row)` over the valid rows; a row it finds NoValue in fails the call
// or, with `nulls`, becomes null; a BadView fails the call. Null rows are written as zeros.
template <class RowOk>
RowsResult rows_or_nulls(const ArrowColumn& column, bool nulls, std::uint8_t* out, std::uint8_t* validity,
                         RowOk row_ok) noexcept {
    RowsResult result;
    BitWriter bits(validity);
    for (std::uint64_t i = 0; i < column.length; ++i) {
        std::uint8_t* row = out + 16 * i;
        bool valid = column.is_valid(i);
        // Null input rows never reach `row_ok`; they are written as zeros below.
        const Row found = valid ? row_ok(i, row) : Row::Written;
        // A bad view fails the call even when `nulls` is set, and it is flagged apart from
        // unreadable values.
        if (found == Row::BadView) return RowsResult{false, 0, i, true};
        if (found == Row::NoValue) {
            // On failure, the rows before `i` are already written to `out`.
            if (!nulls) return RowsResult{false, 0, i};
            valid = false;
        }
        if (!valid) {
            std::memset(row, 0, 16);
            ++result.nulls;
        }
        // Validity bits are written only when a bitmap was given.
        if (validity != nullptr) bits.push(valid);
    }
    if (validity != nullptr) bits.finish();
    return result;
}

}  // namespace

// `row` counts from the slice's start, so the column's `offset` is added here.
const std::uint8_t* ArrowColumn::value(std::uint64_t row, std::uint64_t* size) const noexcept {
    if (offsets == nullptr) {
        *size = fixed_width;
        return data + (offset + row) * fixed_width;
    }
    // Views are read here without checking their bounds.
    if (offset_width == kViewWidth) return view_value(*this, offset + row, size);
    const std::uint64_t start = load_offset(*this, offset + row);
    *size = load_offset(*this, offset + row + 1) - start;
    return data + start;
}

ColumnCheck check_column(const ArrowColumn& column, bool uuids, bool views_at_reading) noexcept {
    const std::uint64_t end = column.offset + column.length;
    // An `offset + length` that wraps past 64 bits is reported as a short validity bitmap.
    if (end < column.offset) return {ColumnFault::ShortValidity};
    // The bitmap must reach bit `end`: offset 5 with length 10 needs 15 bits, which is 2 bytes.
    if (column.validity != nullptr && column.validity_size < (end + 7) / 8) return {ColumnFault::ShortValidity};
    if (column.offsets == nullptr) {
        const std::uint64_t width = column.fixed_width;
        // A zero width is refused before it can be a divisor. Dividing the size, rather than
        // multiplying `end`, cannot overflow.
        if (width == 0 || end > column.data_size / width) return {ColumnFault::ShortData};
        // The fault carries row 0 and the width as the row's size.
        if (uuids && width != 16) return {ColumnFault::NotSixteenBytes, 0, width};
        return {};
    }
    if (column.offset_width == kViewWidth) {
        if (column.offsets_size / kViewWidth < end) return {ColumnFault::ShortOffsets};
        // With `views_at_reading`, only the size of the views buffer is checked here; each view is
        // checked as it is read.
        if (views_at_reading) return {};
        for (std::uint64_t i = 0; i < column.length; ++i) {
            // A null row's view may point anywhere, so it is not checked.
            if (!column.is_valid(i)) continue;
            if (!view_fits(column, column.offset + i)) return {ColumnFault::BadOffsets, i};
            std::uint64_t size;
            column.value(i, &size);
            if (uuids && size != 16) return {ColumnFault::NotSixteenBytes, i, size};
        }
        return {};
    }
    if (column.offset_width != 4 && column.offset_width != 8) return {ColumnFault::ShortOffsets};
    // An empty slice needs no offsets at all.
    if (column.length == 0) return {};
    // `end + 1` entries are needed, because a row ends where the next entry starts.
    if (column.offsets_size / column.offset_width < end + 1) return {ColumnFault::ShortOffsets};
    std::uint64_t previous = load_offset(column, column.offset);
    for (std::uint64_t i = 0; i < column.length; ++i) {
        const std::uint64_t next = load_offset(column, column.offset + i + 1);
        // Offsets must never decrease and must stay within the data. A negative 32-bit offset
        // reads as huge and fails here.
        if (next < previous || next > column.data_size) return {ColumnFault::BadOffsets, i};
        // Only valid rows must be 16 bytes long. Null rows may have any length but must still be
        // in order.
        if (uuids && next - previous != 16 && column.is_valid(i))
            return {ColumnFault::NotSixteenBytes, i, next - previous};
        previous = next;
    }
    // The first offset is checked by the first row's: it is at most the next one.
    return {};
}

std::uint64_t copy_validity(const ArrowColumn& column, std::uint8_t* out) noexcept {
    BitWriter bits(out);
    std::uint64_t nulls = 0;
    for (std::uint64_t i = 0; i < column.length; ++i) {
        const bool valid = column.is_valid(i);
        nulls += !valid;
        bits.push(valid);
    }
    bits.finish();
    return nulls;
}

void to_text(const ArrowColumn& uuids, std::uint8_t* offsets, std::uint8_t offset_width, char* out) noexcept {
    // A fixed-width column with no bitmap is one contiguous block and is written in a single call.
    // Any other column goes row by row, and null rows become the text of zero bytes.
    if (uuids.offsets == nullptr && uuids.validity == nullptr) {
        write_canonical_texts(uuids.data + uuids.offset * 16, uuids.length, out);
    } else {
        for (std::uint64_t i = 0; i < uuids.length; ++i) {
            write_canonical_text(uuid_or_zeros(uuids, i), out + kCanonicalTextLength * i);
        }
    }
    if (offset_width != kViewWidth) {
        // One loop per width, so that no row asks which it is.
        if (offset_width == 4) {
            // There are `length + 1` offsets: for 2 rows they are 0, L and 2L, where L is the text
            // length.
            for (std::uint64_t i = 0; i <= uuids.length; ++i) store_offset(offsets, 4, i, i * kCanonicalTextLength);
        } else {
            for (std::uint64_t i = 0; i <= uuids.length; ++i) store_offset(offsets, 8, i, i * kCanonicalTextLength);
        }
        return;
    }
    // Each view: the length, the text's first four bytes, buffer 0 and the text's offset.
    constexpr auto kLength = static_cast<std::uint32_t>(kCanonicalTextLength);
    constexpr std::uint32_t kBuffer = 0;
    for (std::uint64_t i = 0; i < uuids.length; ++i) {
        std::uint8_t* view = offsets + kViewWidth * i;
        // This fits 32 bits, because arrow_to_text refuses more than 0x7FFFFFFF bytes of text for
        // this width.
        const auto at = static_cast<std::uint32_t>(kCanonicalTextLength * i);
        std::memcpy(view, &kLength, 4);
        // The text is longer than 12 bytes, so the view takes the out-of-line form, with a prefix,
        // buffer 0 and an offset.
        std::memcpy(view + 4, out + at, 4);
        std::memcpy(view + 8, &kBuffer, 4);
        std::memcpy(view + 12, &at, 4);
    }
}

RowsResult from_text(const ArrowColumn& texts, bool nulls, std::uint8_t* out, std::uint8_t* validity) noexcept {
    // One loop for each way of holding texts, so that no row asks which it is; `text_of`
    // answers null for a view outside its buffer, checked as its row comes.
    const auto read = [&](auto text_of) {
        return rows_or_nulls(texts, nulls, out, validity, [&](std::uint64_t i, std::uint8_t* row) {
            std::uint64_t size;
            const auto* text = reinterpret_cast<const char*>(text_of(texts.offset + i, &size));
            if (text == nullptr) return Row::BadView;
            return read_uuid_text(text, static_cast<std::size_t>(size), row) == TextReading::Ok ? Row::Written
                                                                                                : Row::NoValue;
        });
    };
    if (texts.offset_width == kViewWidth) {
        return read([&](std::uint64_t at, std::uint64_t* size) {
            return view_fits(texts, at) ? view_value(texts, at, size) : nullptr;
        });
    }
    if (texts.offset_width == 4) {
        return read([&](std::uint64_t at, std::uint64_t* size) {
            std::int32_t bounds[2];
            // Both bounds come from one 8-byte copy. check_column has already checked these
            // offsets for order and range.
            std::memcpy(bounds, texts.offsets + 4 * at, 8);
            *size = static_cast<std::uint64_t>(bounds[1] - bounds[0]);
            return texts.data + bounds[0];
        });
    }
    if (texts.offsets == nullptr) {
        // value() takes a row counted from the slice's start, so `at` is turned back into one.
        return read([&](std::uint64_t at, std::uint64_t* size) { return texts.value(at - texts.offset, size); });
    }
    return read([&](std::uint64_t at, std::uint64_t* size) {
        const std::uint64_t start = load_native64(texts.offsets + 8 * at);
        *size = load_native64(texts.offsets + 8 * at + 8) - start;
        return texts.data + start;
    });
}

void versions(const ArrowColumn& uuids, std::uint32_t layout, std::uint8_t* out) noexcept {
    for (std::uint64_t i = 0; i < uuids.length; ++i) {
        // Null rows give 0. Valid rows use the core's reading of the version in `layout`.
        out[i] = uuids.is_valid(i) ? static_cast<std::uint8_t>(version(uuid_or_zeros(uuids, i), layout)) : 0;
    }
}

void variants(const ArrowColumn& uuids, std::uint8_t* out) noexcept {
    for (std::uint64_t i = 0; i < uuids.length; ++i) {
        out[i] = uuids.is_valid(i) ? static_cast<std::uint8_t>(variant(uuid_or_zeros(uuids, i))) : 0;
    }
}

void rfc_flags(const ArrowColumn& uuids, std::uint32_t version, std::uint32_t layout, std::uint8_t* out) noexcept {
    BitWriter bits(out);
    // Null rows are not masked here: they are tested as zero bytes.
    for (std::uint64_t i = 0; i < uuids.length; ++i) bits.push(is_rfc(uuid_or_zeros(uuids, i), version, layout));
    bits.finish();
}

std::uint64_t unix_millis(const ArrowColumn& uuids, std::uint32_t layout, std::int64_t* out,
                          std::uint8_t* validity) noexcept {
    BitWriter bits(validity);
    std::uint64_t nulls = 0;
    // A fixed-width column is read in place, and an RFC-order v7 row, the common one, in
    // one load: its time is its first 48 bits. Every other row goes through get_timestamp.
    const std::uint8_t* fixed = uuids.offsets == nullptr ? uuids.data + 16 * uuids.offset : nullptr;
    for (std::uint64_t i = 0; i < uuids.length; ++i) {
        const bool valid = uuids.is_valid(i);
        const std::uint8_t* row = fixed != nullptr ? fixed + 16 * i : uuid_or_zeros(uuids, i);
        std::uint64_t millis = 0;
        std::uint32_t found = 0;
        // Byte 6's high nibble holds the version and byte 8 the variant. A big-endian 64-bit load
        // shifted right by 16 leaves the first 48 bits.
        if (valid && layout == kLayoutRfc && row[6] >> 4 == 7 && is_rfc_variant(row[8])) {
            found = 7;
            millis = load_be64(row) >> 16;
        } else if (valid) {
            // get_timestamp answers the version whose time it read, or 0 for none.
            found = get_timestamp(row, layout, &millis);
        }
        // A v6 time can fall before 1970, so its signed value comes from its own function.
        out[i] = found == 6 ? v6_signed_unix_millis_in(row, layout) : static_cast<std::int64_t>(millis);
        // A row with no time, null or not, is written as 0 with a clear validity bit.
        nulls += found == 0;
        bits.push(found != 0);
    }
    bits.finish();
    return nulls;
}

RowsResult reorder(const ArrowColumn& uuids, std::uint32_t to_layout, bool nulls, std::uint8_t* out,
                   std::uint8_t* validity) noexcept {
    const bool to_sql = to_layout == kLayoutSql;
    return rows_or_nulls(uuids, nulls, out, validity, [&](std::uint64_t i, std::uint8_t* row) {
        const std::uint8_t* in = uuid_or_zeros(uuids, i);
        // For SQL Server order, the RFC variant and version nibble are read. From SQL Server
        // order, recognise_sql_order finds the version.
        const std::uint32_t found = to_sql ? (is_rfc_variant(in[8]) ? in[6] >> 4u : 0u) : recognise_sql_order(in);
        if (found != 6 && found != 7) return Row::NoValue;
        // The row is copied first, and the layout functions then rearrange it in place in `out`.
        std::memcpy(row, in, 16);
        if (found == 6) {
            to_sql ? v6_to_sql_order(row) : v6_to_rfc_order(row);
        } else {
            to_sql ? v7_to_sql_order(row) : v7_to_rfc_order(row);
        }
        return Row::Written;
    });
}

void sql_server_keys(const ArrowColumn& uuids, std::uint8_t* out) noexcept {
    // SQL Server compares the stored bytes in this sequence, the first difference deciding.
    constexpr int kCompared[16] = {10, 11, 12, 13, 14, 15, 8, 9, 6, 7, 4, 5, 0, 1, 2, 3};
    for (std::uint64_t i = 0; i < uuids.length; ++i) {
        const std::uint8_t* in = uuid_or_zeros(uuids, i);
        // Output byte k is input byte kCompared[k], so comparing keys byte by byte follows SQL
        // Server's order. Null rows give zero keys.
        for (int k = 0; k < 16; ++k) out[16 * i + static_cast<std::uint64_t>(k)] = in[kCompared[k]];
    }
}

void v7_in_range(const ArrowColumn& uuids, std::uint32_t layout, std::uint64_t start, std::uint64_t end,
                 std::uint8_t* out) noexcept {
    BitWriter bits(out);
    for (std::uint64_t i = 0; i < uuids.length; ++i) {
        const std::uint8_t* row = uuid_or_zeros(uuids, i);
        // The time is read for every row but counts only when the row is valid and an RFC v7.
        const std::uint64_t millis = v7_unix_millis_in(row, layout);
        // Both ends are inclusive: a time equal to `start` or `end` is in range.
        bits.push(uuids.is_valid(i) && is_rfc(row, 7, layout) && start <= millis && millis <= end);
    }
    bits.finish();
}

void uuid_views(const std::uint8_t* data, std::uint64_t rows, std::uint8_t* views) noexcept {
    constexpr std::uint32_t kLength = 16;
    constexpr std::uint32_t kBuffer = 0;
    for (std::uint64_t i = 0; i < rows; ++i) {
        std::uint8_t* view = views + kViewWidth * i;
        // This fits 32 bits, since arrow_uuid_views caps the data at 0x7FFFFFFF bytes. Every value
        // is 16 bytes, so each view is out-of-line.
        const auto at = static_cast<std::uint32_t>(16 * i);
        std::memcpy(view, &kLength, 4);
        std::memcpy(view + 4, data + at, 4);
        std::memcpy(view + 8, &kBuffer, 4);
        std::memcpy(view + 12, &at, 4);
    }
}

RowsResult v5_of_names(const ArrowColumn& names, const std::uint8_t* namespace_uuid, decltype(&uuid_new_v5) new_v5,
                       std::uint8_t* out) noexcept {
    for (std::uint64_t i = 0; i < names.length; ++i) {
        std::uint8_t* row = out + 16 * i;
        // Null names become zero rows; no validity is produced.
        if (!names.is_valid(i)) {
            std::memset(row, 0, 16);
            continue;
        }
        std::uint64_t size;
        const std::uint8_t* name = names.value(i, &size);
        // `new_v5` takes a 32-bit length. On failure, the earlier rows are already written.
        if (size > 0xFFFF'FFFF) return RowsResult{false, 0, i};
        new_v5(namespace_uuid, name, static_cast<std::uint32_t>(size), row);
    }
    return {};
}

}  // namespace corvane::columns
