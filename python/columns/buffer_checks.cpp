// Pinning and checking the buffers of the column functions. Every check runs before
// any byte is written.
#include "buffer_checks.hpp"

#include <cstring>

namespace corvane::columns {

namespace {

using py::Error;
using py::Text;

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
    if (format == nullptr || itemsize != 8) return false;
    constexpr char native_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? '<' : '>';
    if (*format == '@' || *format == '=' || *format == native_order) ++format;
    return format[0] != '\0' && std::strchr("qQlLnN", format[0]) != nullptr && format[1] == '\0';
}

// Plain numbers or bytes: an optional byte order and repeat count, then one integer,
// floating-point, complex ('Z' and its float), char, bytes or pad code. Object and
// pointer items, booleans, characters and structures are not plain.
bool is_plain(const char* format) noexcept {
    if (format == nullptr) return true;  // unsigned bytes
    if (*format != '\0' && std::strchr("@=<>!", *format) != nullptr) ++format;
    while (*format >= '0' && *format <= '9') ++format;
    const char* codes = "bBhHiIlLqQnNefdgcsx";
    if (*format == 'Z') {
        ++format;
        codes = "fdg";
    }
    return format[0] != '\0' && std::strchr(codes, format[0]) != nullptr && format[1] == '\0';
}

// What a pinned buffer holds, which decides how a numpy array without a buffer is named.
enum class Holds : std::uint8_t { Bytes, Times };

bool kind_is(PyObject* kind, const char* code) noexcept {
    return kind != nullptr && PyUnicode_Check(kind) && PyUnicode_CompareWithASCIIString(kind, code) == 0;
}

// A numpy datetime64 or timedelta64 array has no buffer at all (numpy's own error, "cannot
// include dtype 'M' in a buffer", names no argument): the argument is named with its dtype,
// and for times with what to pass instead. False when obj is no such array.
bool numpy_time_error(const char* name, PyObject* obj, Holds holds, Error& error) noexcept {
    PyObject* dtype = PyObject_GetAttrString(obj, "dtype");
    PyObject* kind = dtype != nullptr ? PyObject_GetAttrString(dtype, "kind") : nullptr;
    const bool datetime = kind_is(kind, "M");
    const bool timedelta = kind_is(kind, "m");
    PyErr_Clear();
    if (datetime || timedelta) {
        Text message;
        message.add("argument '").add(name).add("': ");
        if (holds == Holds::Times) {
            message.add("numpy ");
            py::append_printable(message, dtype);
            message.add(" has no buffer of Unix milliseconds; pass .astype('")
                .add(datetime ? "datetime64" : "timedelta64")
                .add("[ms]').view('int64'), which takes each time to the millisecond that contains it");
        } else {
            message.add("expected a buffer of plain numbers or bytes, not numpy ");
            py::append_printable(message, dtype);
            message.add(", which has no buffer");
        }
        error = Error::deferred(PyExc_TypeError, std::move(message));
    }
    Py_XDECREF(kind);
    Py_XDECREF(dtype);
    return datetime || timedelta;
}

bool pin(PinnedBuffer& buffer, const char* name, PyObject* obj, bool writable, Holds holds, Error& error) noexcept {
    if (!PyObject_CheckBuffer(obj)) {
        error = argument_text(PyExc_TypeError, name, obj, "'", "' object does not support the buffer protocol");
        return false;
    }
    // Writability is checked from the view rather than requested, so that a read-only
    // buffer is a TypeError of ours and not whatever its exporter raises.
    if (!buffer.hold(obj, PyBUF_STRIDES | PyBUF_FORMAT, error)) {
        // The exporter's own error stays unless a numpy datetime64 or timedelta64 array is to blame.
        Error numpy_time;
        if (numpy_time_error(name, obj, holds, numpy_time)) error = std::move(numpy_time);
        return false;
    }
    if (!PyBuffer_IsContiguous(&buffer.view(), 'C')) {
        Text message;
        message.add("argument '").add(name).add("': the buffer is not C-contiguous");
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return false;
    }
    if (writable && buffer.view().readonly) {
        error = argument_text(PyExc_TypeError, name, obj, "the '", "' object is read-only");
        return false;
    }
    return true;
}

}  // namespace

bool pin_uuids(PinnedBuffer& buffer, const char* name, PyObject* obj, bool writable, Error& error) noexcept {
    if (!pin(buffer, name, obj, writable, Holds::Bytes, error)) return false;
    if (!is_plain(buffer.view().format)) {
        Text message;
        message.add("argument '")
            .add(name)
            .add("': expected a buffer of plain numbers or bytes, not format '")
            .add(buffer.view().format)
            .add("'");
        error = Error::deferred(PyExc_TypeError, std::move(message));
        return false;
    }
    if (buffer.size() % 16 != 0) {
        error =
            Error::deferred(PyExc_ValueError, "buffer length must be a multiple of 16 (one whole UUID per 16 bytes)");
        return false;
    }
    return true;
}

bool pin_times(PinnedBuffer& buffer, const char* name, PyObject* obj, std::uint64_t rows, bool writable,
               Error& error) noexcept {
    if (!pin(buffer, name, obj, writable, Holds::Times, error)) return false;
    const Py_buffer& view = buffer.view();
    if (!is_native_int64(view.format, view.itemsize)) {
        Text message;
        message.add("argument '")
            .add(name)
            .add("': expected a buffer of 64-bit integers in native byte order, not format '")
            .add(view.format != nullptr ? view.format : "B")
            .add("' with items of ")
            .add_decimal(static_cast<std::uint64_t>(view.itemsize))
            .add(" bytes");
        error = Error::deferred(PyExc_TypeError, std::move(message));
        return false;
    }
    if (buffer.size() / 8 != rows) {
        Text message;
        message.add(name)
            .add(" holds ")
            .add_decimal(buffer.size() / 8)
            .add(" times for ")
            .add_decimal(rows)
            .add(" UUIDs");
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return false;
    }
    return true;
}

bool pin_flags(PinnedBuffer& buffer, const char* name, PyObject* obj, std::uint64_t rows, Error& error) noexcept {
    if (!pin(buffer, name, obj, false, Holds::Bytes, error)) return false;
    if (buffer.view().itemsize != 1 || buffer.size() != rows) {
        Text message;
        message.add("argument '").add(name).add("': expected one byte per row, ").add_decimal(rows).add(" in all");
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return false;
    }
    return true;
}

}  // namespace corvane::columns
