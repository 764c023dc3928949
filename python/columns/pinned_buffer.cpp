// Pinning and checking the buffers of the column functions. Every check runs before
// any byte is written.
#include "pinned_buffer.hpp"

#include <cstring>

namespace corvane::columns {

namespace {

using py::Error;
using py::Text;

// Builds "argument 'name': " followed by before_type, the qualified name of obj's type and
// after_type, and defers it as an exception of `type`; for example, a read-only bytes object
// passed as "buffer" gives "argument 'buffer': the 'bytes' object is read-only".
Error argument_text(PyObject* type, const char* name, PyObject* obj, const char* before_type,
                    const char* after_type) noexcept {
    Text message;
    message.add("argument '").add(name).add("': ").add(before_type);
    py::append_type_qualname(message, obj);
    message.add(after_type);
    return Error::deferred(type, std::move(message));
}

// A 64-bit integer format in native byte order: an optional '@', '=' or the native
// explicit order, then one of the integer codes whose items are 8 bytes here.
bool is_native_int64(const char* format, Py_ssize_t itemsize) noexcept {
    // The itemsize test also rejects codes like 'l' wherever their items are not 8 bytes.
    if (format == nullptr || itemsize != 8) return false;
    constexpr char native_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? '<' : '>';
    // Only one order prefix is stripped, so "<q" passes on a little-endian host, while ">q" fails
    // there because '>' is then read as the code.
    if (*format == '@' || *format == '=' || *format == native_order) ++format;
    return format[0] != '\0' && std::strchr("qQlLnN", format[0]) != nullptr && format[1] == '\0';
}

}  // namespace

bool PinnedBuffer::pin(const char* name, PyObject* obj, bool writable, Error& error) noexcept {
    if (!PyObject_CheckBuffer(obj)) {
        error = argument_text(PyExc_TypeError, name, obj, "'", "' object does not support the buffer protocol");
        return false;
    }
    // Writability is checked from the view rather than requested, so that a read-only
    // buffer is a TypeError of ours and not whatever its exporter raises.
    if (PyObject_GetBuffer(obj, &view_, PyBUF_STRIDES | PyBUF_FORMAT) < 0) {
        error = Error::fetch();
        return false;
    }
    // The view is marked held as soon as it is obtained, so the destructor releases it even when a
    // later check returns false.
    held_ = true;
    if (!PyBuffer_IsContiguous(&view_, 'C')) {
        Text message;
        message.add("argument '").add(name).add("': the buffer is not C-contiguous");
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return false;
    }
    if (writable && view_.readonly) {
        error = argument_text(PyExc_TypeError, name, obj, "the '", "' object is read-only");
        return false;
    }
    return true;
}

bool PinnedBuffer::pin_uuids(const char* name, PyObject* obj, bool writable, Error& error) noexcept {
    if (!pin(name, obj, writable, error)) return false;
    // The length is in bytes: 48 bytes are 3 UUIDs, 50 bytes are an error, and an empty buffer
    // passes with 0 rows.
    if (view_.len % 16 != 0) {
        error = Error::deferred(PyExc_ValueError, "buffer length must be a multiple of 16 (one whole UUID per 16 bytes)");
        return false;
    }
    return true;
}

bool PinnedBuffer::pin_times(const char* name, PyObject* obj, std::uint64_t rows, bool writable,
                             Error& error) noexcept {
    if (!pin(name, obj, writable, error)) return false;
    if (!is_native_int64(view_.format, view_.itemsize)) {
        Text message;
        // A null format means unsigned bytes in the buffer protocol, so "B" is what the message
        // shows for it.
        message.add("argument '").add(name).add("': expected a buffer of 64-bit integers in native byte order, not format '")
            .add(view_.format != nullptr ? view_.format : "B")
            .add("' with items of ")
            .add_decimal(static_cast<std::uint64_t>(view_.itemsize))
            .add(" bytes");
        error = Error::deferred(PyExc_TypeError, std::move(message));
        return false;
    }
    // With items known to be 8 bytes, len / 8 is the item count: 24 bytes hold 3 times and must
    // equal `rows`.
    if (static_cast<std::uint64_t>(view_.len) / 8 != rows) {
        Text message;
        message.add(name).add(" holds ")
            .add_decimal(static_cast<std::uint64_t>(view_.len) / 8)
            .add(" times for ")
            .add_decimal(rows)
            .add(" UUIDs");
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return false;
    }
    return true;
}

// Compares the two byte ranges as half-open intervals, and an empty range never overlaps. With a
// at 100 holding 16 bytes and b at 110 holding 8, the result is true; with b at 116, it is false.
bool PinnedBuffer::overlaps(const PinnedBuffer& other) const noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(view_.buf);
    const auto b = reinterpret_cast<std::uintptr_t>(other.view_.buf);
    return view_.len > 0 && other.view_.len > 0 && a < b + static_cast<std::uintptr_t>(other.view_.len) &&
           b < a + static_cast<std::uintptr_t>(view_.len);
}

}  // namespace corvane::columns
