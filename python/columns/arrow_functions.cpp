// The column kernels behind corvane.arrow: arguments pinned and every size checked here,
// the rows walked without the interpreter lock in arrow_kernels.cpp.
#include "arrow_functions.hpp"

#include <cstdint>
#include <cstring>

#include "arrow_kernels.hpp"
#include "column_functions.hpp"
#include "core/uuid_constants.hpp"
#include "core/uuid_text.hpp"
#include "native/binder.hpp"
#include "native/pinned_buffer.hpp"
#include "unlocked.hpp"

namespace corvane::columns {

namespace {

using py::Error;
using py::PinnedBuffer;
using py::Text;

// Accepts exactly `expected` positional arguments; a keyword tuple that is present but empty also
// passes. Anything else becomes a deferred TypeError such as "_arrow_versions() takes 3 positional
// arguments".
bool positional(const char* function, Py_ssize_t nargs, PyObject* kwnames, Py_ssize_t expected, Error& error) noexcept {
    if (nargs == expected && (kwnames == nullptr || PyTuple_Size(kwnames) == 0)) return true;
    Text message;
    message.add(function)
        .add("() takes ")
        .add_decimal(static_cast<std::uint64_t>(expected))
        .add(" positional arguments");
    error = Error::deferred(PyExc_TypeError, std::move(message));
    return false;
}

Error value_error(Text message) noexcept { return Error::deferred(PyExc_ValueError, std::move(message)); }

// PyBUF_SIMPLE asks for one contiguous run of bytes with no format, so `data()` and `size()`
// describe the whole buffer as plain bytes.
bool pin_read(PinnedBuffer& buffer, PyObject* obj, Error& error) noexcept {
    return buffer.hold(obj, PyBUF_SIMPLE, error);
}

// An output buffer of at least `size` bytes.
bool pin_out(PinnedBuffer& buffer, const char* name, PyObject* obj, std::uint64_t size, Error& error) noexcept {
    // The buffer is pinned writable before its size is judged. A larger buffer passes; a smaller
    // one fails with both sizes named, e.g. "out holds 30 bytes, not the 32 needed".
    if (!buffer.hold(obj, PyBUF_SIMPLE | PyBUF_WRITABLE, error)) return false;
    if (buffer.size() >= size) return true;
    Text message;
    message.add(name)
        .add(" holds ")
        .add_decimal(buffer.size())
        .add(" bytes, not the ")
        .add_decimal(size)
        .add(" needed");
    error = value_error(std::move(message));
    return false;
}

// One bit a row, rounded up to whole bytes: 9 rows need 2 bytes, 8 rows need 1, and 0 rows need 0.
std::uint64_t bitmap_size(std::uint64_t rows) noexcept { return (rows + 7) / 8; }

// One Arrow array's buffers, pinned for the call and checked.
class PinnedColumn {
public:
    // `views_at_reading`: the kernel checks a view column's views itself (check_column's).
    bool bind(PyObject* tuple, bool uuids, Error& error, bool views_at_reading = false) noexcept {
        // The tuple's eight items follow the order in arrow_functions.hpp. Any other shape is
        // refused before anything is pinned.
        if (!PyTuple_Check(tuple) || PyTuple_Size(tuple) != 8) {
            error = Error::deferred(PyExc_TypeError, "column must be a tuple of 8 items");
            return false;
        }
        // PyTuple_GetItem returns borrowed references, which the argument tuple keeps alive for
        // the whole call.
        PyObject* validity = PyTuple_GetItem(tuple, 0);
        PyObject* offsets = PyTuple_GetItem(tuple, 1);
        std::uint8_t offset_width;
        std::uint32_t fixed_width;
        // The scalars convert in tuple order, and the first one that fails leaves its error and
        // stops the bind. `offset_width` is read even when the offsets item is None.
        if (!py::to_u8("offset_width", PyTuple_GetItem(tuple, 2), &offset_width, error) ||
            !py::to_u32("fixed_width", PyTuple_GetItem(tuple, 3), &fixed_width, error) ||
            !py::to_u64("offset", PyTuple_GetItem(tuple, 5), &column_.offset, error) ||
            !py::to_u64("length", PyTuple_GetItem(tuple, 6), &column_.length, error) ||
            !py::to_u64("first_row", PyTuple_GetItem(tuple, 7), &first_row_, error)) {
            return false;
        }
        // With None, `column_.validity` stays unset, and check_column skips the bitmap checks.
        if (validity != Py_None) {
            if (!pin_read(validity_, validity, error)) return false;
            column_.validity = validity_.data();
            column_.validity_size = validity_.size();
        }
        if (offsets != Py_None) {
            if (!pin_read(offsets_, offsets, error)) return false;
            column_.offsets = offsets_.data();
            column_.offsets_size = offsets_.size();
            // The width is recorded only together with the offsets buffer it describes.
            column_.offset_width = offset_width;
        }
        column_.fixed_width = fixed_width;
        PyObject* data = PyTuple_GetItem(tuple, 4);
        // A view column's data item is a tuple of buffers, not a single buffer, so it takes its
        // own pinning path.
        if (offset_width == kViewWidth) {
            if (!pin_view_data(data, error)) return false;
        } else {
            if (!pin_read(data_, data, error)) return false;
            column_.data = data_.data();
            column_.data_size = data_.size();
        }
        // The check runs only after every buffer is pinned, so it sees the final pointers and
        // sizes.
        return check(uuids, views_at_reading, error);
    }

    // The returned column points into this object's pinned buffers. Use it only while this
    // PinnedColumn is alive.
    const ArrowColumn& column() const noexcept { return column_; }
    std::uint64_t rows() const noexcept { return column_.length; }
    std::uint64_t first_row() const noexcept { return first_row_; }

private:
    // The data buffers of a view column: a tuple of at most kMaxViewBuffers.
    bool pin_view_data(PyObject* buffers, Error& error) noexcept {
        // The bound comes from the fixed `view_data_` array. Without it, the loop below would
        // write past that array.
        if (!PyTuple_Check(buffers) || static_cast<std::size_t>(PyTuple_Size(buffers)) > kMaxViewBuffers) {
            error = Error::deferred(PyExc_TypeError, "a view column's data must be a tuple of at most 32 buffers");
            return false;
        }
        // After the bound check, the count fits in 32 bits.
        column_.view_buffers = static_cast<std::uint32_t>(PyTuple_Size(buffers));
        for (std::uint32_t i = 0; i < column_.view_buffers; ++i) {
            if (!pin_read(view_data_[i], PyTuple_GetItem(buffers, i), error)) return false;
            column_.view_data[i] = view_data_[i].data();
            column_.view_data_size[i] = view_data_[i].size();
        }
        return true;
    }

    // check_column can walk every row, so it runs without the interpreter lock. Its fault is then
    // worded as a ValueError. Row numbers are shifted by `first_row_`, so with first_row 1000 a
    // fault at row 3 reads "row 1003".
    bool check(bool uuids, bool views_at_reading, Error& error) noexcept {
        const ColumnCheck found = unlocked([&] { return check_column(column_, uuids, views_at_reading); });
        Text message;
        switch (found.fault) {
            case ColumnFault::None: return true;
            case ColumnFault::ShortValidity: message.add("the column's validity bitmap ends before its rows"); break;
            case ColumnFault::ShortOffsets: message.add("the column's offsets end before its rows"); break;
            case ColumnFault::ShortData: message.add("the column's data ends before its rows"); break;
            case ColumnFault::BadOffsets:
                message.add("row ")
                    .add_decimal(first_row_ + found.row)
                    .add(": its offsets lie outside the column's data");
                break;
            case ColumnFault::NotSixteenBytes:
                // With no offsets the fault is the column's fixed width, not one row's, so the
                // message names no row.
                if (column_.offsets == nullptr) {
                    message.add("a UUID column's rows are 16 bytes, not ").add_decimal(found.row_size);
                } else {
                    message.add("row ")
                        .add_decimal(first_row_ + found.row)
                        .add(": a UUID is 16 bytes, not ")
                        .add_decimal(found.row_size);
                }
                break;
        }
        error = value_error(std::move(message));
        return false;
    }

    // Each pinned buffer stays held while this object lives. `column_` only borrows pointers into
    // them.
    PinnedBuffer validity_;
    PinnedBuffer offsets_;
    PinnedBuffer data_;
    PinnedBuffer view_data_[kMaxViewBuffers];
    ArrowColumn column_;
    std::uint64_t first_row_ = 0;
};

// An optional output bitmap; null when the argument is None.
bool pin_bitmap(PinnedBuffer& buffer, const char* name, PyObject* obj, std::uint64_t rows, std::uint8_t** out,
                Error& error) noexcept {
    *out = nullptr;
    // A None bitmap leaves `*out` null, and rows_or_nulls then writes no validity bits at all.
    if (obj == Py_None) return true;
    if (!pin_out(buffer, name, obj, bitmap_size(rows), error)) return false;
    *out = buffer.data();
    return true;
}

bool to_bool(const char* name, PyObject* obj, bool* out, Error& error) noexcept {
    // Python truthiness decides, so any object is accepted. A -1 result means the object raised;
    // that exception is fetched and attached to an error that names the argument.
    const int truth = PyObject_IsTrue(obj);
    if (truth < 0) {
        error = py::argument_error(name, Error::fetch());
        return false;
    }
    *out = truth != 0;
    return true;
}

// The text of a row as a message shows it: up to 40 bytes, printable ASCII as it is and
// every other byte as \xNN.
void add_shown(Text& message, const std::uint8_t* text, std::uint64_t size) noexcept {
    // At most 40 bytes are shown. The backslash and the quote are escaped along with non-printable
    // bytes, so the quoted text cannot be misread: a then quote then newline shows as 'a\x27\x0a'.
    constexpr std::uint64_t kShown = 40;
    constexpr char kHex[] = "0123456789abcdef";
    message.add("'");
    for (std::uint64_t i = 0; i < size && i < kShown; ++i) {
        const std::uint8_t c = text[i];
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
            const char one[1] = {static_cast<char>(c)};
            message.add(std::string_view(one, 1));
        } else {
            // High nibble, then low nibble: the byte 0xC3 becomes \xc3.
            const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0x0F]};
            message.add(std::string_view(escaped, 4));
        }
    }
    // The trailing "..." marks text that was cut at 40 bytes.
    message.add(size > kShown ? "'..." : "'");
}

PyObject* count(std::uint64_t nulls) noexcept { return PyLong_FromUnsignedLongLong(nulls); }

// Runs a kernel that cannot fail without the interpreter lock, then answers None.
template <class F>
PyObject* none_after(F kernel) noexcept {
    // The lambda returns true only to give unlocked a result to hand back, which a void kernel
    // lacks.
    unlocked([&] {
        kernel();
        return true;
    });
    Py_RETURN_NONE;
}

}  // namespace

PyObject* arrow_to_text(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer offsets;
    PinnedBuffer data;
    std::uint8_t width;
    // The column is bound as UUIDs, so check_column has already refused any valid row that is not
    // 16 bytes.
    if (!positional("_arrow_to_text", nargs, kwnames, 4, error) || !in.bind(args[0], true, error) ||
        !py::to_u8("width", args[3], &width, error)) {
        return nullptr;
    }
    const std::uint64_t rows = in.rows();
    if (width != 4 && width != 8 && width != kViewWidth) {
        error = Error::deferred(PyExc_ValueError, "width must be 4 (string), 8 (large_string) or 16 (string_view)");
        return nullptr;
    }
    // String offsets and view offsets are 32-bit, so the total text must stay within 0x7FFFFFFF
    // bytes. Only 8-byte offsets lift that limit.
    if (width != 8 && kCanonicalTextLength * rows > 0x7FFF'FFFF) {
        error = Error::deferred(PyExc_ValueError, "the text of this many rows needs large_string");
        return nullptr;
    }
    // Views take kViewWidth bytes a row. Offsets take `rows + 1` entries of `width` bytes, so 3
    // rows at width 4 need 16 bytes.
    const std::uint64_t index_size = width == kViewWidth ? kViewWidth * rows : width * (rows + 1);
    if (!pin_out(offsets, "offsets", args[1], index_size, error) ||
        !pin_out(data, "data", args[2], kCanonicalTextLength * rows, error)) {
        return nullptr;
    }
    return none_after([&] { to_text(in.column(), offsets.data(), width, reinterpret_cast<char*>(data.data())); });
}

PyObject* arrow_from_text(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    PinnedBuffer validity;
    std::uint8_t* bits;
    bool nulls;
    // Text rows can be of any length, so they are not checked as UUIDs. View bounds are deferred
    // to the kernel, which checks each row as it reads it instead of walking the column up front.
    if (!positional("_arrow_from_text", nargs, kwnames, 4, error) || !in.bind(args[0], false, error, true) ||
        !pin_out(out, "out", args[1], 16 * in.rows(), error) ||
        !pin_bitmap(validity, "validity", args[2], in.rows(), &bits, error) ||
        !to_bool("nulls", args[3], &nulls, error)) {
        return nullptr;
    }
    const RowsResult result = unlocked([&] { return from_text(in.column(), nulls, out.data(), bits); });
    // On success, the result is the number of rows left null: input nulls plus, with `nulls`, rows
    // that were not UUIDs.
    if (result.ok) return count(result.nulls);
    Text message;
    message.add("row ").add_decimal(in.first_row() + result.bad_row).add(": ");
    // A view that points outside its buffer is reported as such. Its bytes cannot be shown,
    // because reading them would leave the buffer.
    if (result.bad_view) {
        message.add("its offsets lie outside the column's data");
        error = value_error(std::move(message));
        return nullptr;
    }
    std::uint64_t size;
    // The failing row is read again only to word the message. It is not a bad view, so value()
    // stays inside the buffers.
    const std::uint8_t* text = in.column().value(result.bad_row, &size);
    std::uint8_t scratch[16];
    // The text is parsed a second time, into scratch, only to tell an ambiguous text from one that
    // is not a UUID at all.
    const bool ambiguous = read_uuid_text(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size),
                                          scratch) == TextReading::Ambiguous;
    message.add(ambiguous ? "ambiguous UUID (32 decimal digits read as hex and as an integer differ): "
                          : "not a UUID: ");
    add_shown(message, text, size);
    error = value_error(std::move(message));
    return nullptr;
}

PyObject* arrow_versions(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    std::uint32_t layout;
    // One version byte a row, read in the given layout.
    if (!positional("_arrow_versions", nargs, kwnames, 3, error) || !in.bind(args[0], true, error) ||
        !pin_out(out, "out", args[1], in.rows(), error) || !py::to_layout(args[2], &layout, error)) {
        return nullptr;
    }
    return none_after([&] { versions(in.column(), layout, out.data()); });
}

PyObject* arrow_variants(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    // One variant byte a row.
    if (!positional("_arrow_variants", nargs, kwnames, 2, error) || !in.bind(args[0], true, error) ||
        !pin_out(out, "out", args[1], in.rows(), error)) {
        return nullptr;
    }
    return none_after([&] { variants(in.column(), out.data()); });
}

PyObject* arrow_rfc_flags(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    std::uint32_t version;
    std::uint32_t layout;
    // The output is a bitmap, one bit a row.
    if (!positional("_arrow_rfc_flags", nargs, kwnames, 4, error) || !in.bind(args[0], true, error) ||
        !pin_out(out, "out", args[1], bitmap_size(in.rows()), error) ||
        !py::to_u32("version", args[2], &version, error) || !py::to_layout(args[3], &layout, error)) {
        return nullptr;
    }
    return none_after([&] { rfc_flags(in.column(), version, layout, out.data()); });
}

PyObject* arrow_unix_millis(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    PinnedBuffer validity;
    std::uint32_t layout;
    // Here the validity output is required, not optional, so a bit is written for every row.
    if (!positional("_arrow_unix_millis", nargs, kwnames, 4, error) || !in.bind(args[0], true, error) ||
        !pin_out(out, "out", args[1], 8 * in.rows(), error) ||
        !pin_out(validity, "validity", args[2], bitmap_size(in.rows()), error) ||
        !py::to_layout(args[3], &layout, error)) {
        return nullptr;
    }
    // The output is int64, which a pyarrow buffer's address aligns for; a copy keeps any other exact.
    const std::uint64_t nulls = unlocked(
        [&] { return unix_millis(in.column(), layout, reinterpret_cast<std::int64_t*>(out.data()), validity.data()); });
    // Rows with no time are counted as nulls.
    return count(nulls);
}

PyObject* arrow_reorder(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    PinnedBuffer validity;
    std::uint8_t* bits;
    std::uint32_t layout;
    bool nulls;
    // `layout` is the order to convert to.
    if (!positional("_arrow_reorder", nargs, kwnames, 5, error) || !in.bind(args[0], true, error) ||
        !pin_out(out, "out", args[1], 16 * in.rows(), error) ||
        !pin_bitmap(validity, "validity", args[2], in.rows(), &bits, error) ||
        !py::to_layout(args[3], &layout, error) || !to_bool("nulls", args[4], &nulls, error)) {
        return nullptr;
    }
    const RowsResult result = unlocked([&] { return reorder(in.column(), layout, nulls, out.data(), bits); });
    if (result.ok) return count(result.nulls);
    Text message;
    // The message names the order the input was expected in, the one opposite `layout`: converting
    // to SQL Server order reads RFC 9562 order.
    message.add("row ")
        .add_decimal(in.first_row() + result.bad_row)
        .add(layout == kLayoutSql ? ": not a v6 or v7 value in RFC 9562 order"
                                  : ": not a v6 or v7 value in SQL Server order");
    error = value_error(std::move(message));
    return nullptr;
}

PyObject* arrow_sql_server_keys(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    if (!positional("_arrow_sql_server_keys", nargs, kwnames, 2, error) || !in.bind(args[0], true, error) ||
        !pin_out(out, "out", args[1], 16 * in.rows(), error)) {
        return nullptr;
    }
    return none_after([&] { sql_server_keys(in.column(), out.data()); });
}

PyObject* arrow_v7_in_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    std::uint32_t layout;
    std::uint64_t start;
    std::uint64_t end;
    // `start` and `end` are Unix milliseconds. Both ends are inclusive in the kernel.
    if (!positional("_arrow_v7_in_range", nargs, kwnames, 5, error) || !in.bind(args[0], true, error) ||
        !pin_out(out, "out", args[1], bitmap_size(in.rows()), error) || !py::to_layout(args[2], &layout, error) ||
        !py::to_u64("start", args[3], &start, error) || !py::to_u64("end", args[4], &end, error)) {
        return nullptr;
    }
    return none_after([&] { v7_in_range(in.column(), layout, start, end, out.data()); });
}

PyObject* arrow_v5(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer space;
    PinnedBuffer out;
    // The names are text or binary of any length, so the column is not checked as UUIDs.
    if (!positional("_arrow_v5", nargs, kwnames, 3, error) || !in.bind(args[0], false, error) ||
        !pin_read(space, args[1], error) || !pin_out(out, "out", args[2], 16 * in.rows(), error)) {
        return nullptr;
    }
    // The namespace must be exactly one 16-byte value; longer or shorter buffers are refused.
    if (space.size() != 16) {
        error = Error::deferred(PyExc_ValueError, "namespace must be 16 bytes");
        return nullptr;
    }
    std::uint8_t namespace_uuid[16];
    std::memcpy(namespace_uuid, space.data(), 16);
    const RowsResult result =
        unlocked([&] { return v5_of_names(in.column(), namespace_uuid, native_exports().new_v5, out.data()); });
    // Null names leave zero rows and no count, since this call produces no validity output.
    if (result.ok) Py_RETURN_NONE;
    Text message;
    // Each name's length must fit the 32-bit size that `new_v5` takes.
    message.add("row ").add_decimal(in.first_row() + result.bad_row).add(": a name is at most 4 GiB");
    error = value_error(std::move(message));
    return nullptr;
}

PyObject* arrow_uuid_views(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           Error& error) noexcept {
    PinnedBuffer data;
    PinnedBuffer views;
    // `data` is a plain buffer of concatenated 16-byte values, not a column tuple.
    if (!positional("_arrow_uuid_views", nargs, kwnames, 2, error) || !pin_read(data, args[0], error)) return nullptr;
    // `rows` is used only after the check below has refused a ragged or oversized buffer.
    const std::uint64_t rows = data.size() / 16;
    // A view holds its offset in 32 bits.
    if (data.size() % 16 != 0 || data.size() > 0x7FFF'FFFF) {
        error = Error::deferred(PyExc_ValueError, "data must be whole UUIDs, at most 2 GiB of them");
        return nullptr;
    }
    if (!pin_out(views, "views", args[1], kViewWidth * rows, error)) return nullptr;
    return none_after([&] { uuid_views(data.data(), rows, views.data()); });
}

PyObject* arrow_validity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedColumn in;
    PinnedBuffer out;
    // The column is not bound as UUIDs, so a column of any type can have its validity copied.
    if (!positional("_arrow_validity", nargs, kwnames, 2, error) || !in.bind(args[0], false, error) ||
        !pin_out(out, "out", args[1], bitmap_size(in.rows()), error)) {
        return nullptr;
    }
    return count(unlocked([&] { return copy_validity(in.column(), out.data()); }));
}

}  // namespace corvane::columns
