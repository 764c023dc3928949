// Version, variant and timestamp readers and the layout conversions, on uuid.UUID objects.
#include <cstdint>
#include <cstring>

#include "binder.hpp"
#include "stdlib_objects.hpp"
#include "core/uuid_constants.hpp"
#include "functions.hpp"
#include "core/inspect.hpp"
#include "core/layout.hpp"
#include "python.hpp"
#include "core/timestamp.hpp"
#include "core/version.hpp"

namespace corvane::py {

namespace {

// Python entry points over the core's inspection and byte-order functions. Each one binds the
// fastcall arguments to named slots, reads the uuid.UUID into 16 big-endian bytes through its int,
// and validates any layout. It then calls the corvane core and wraps the answer as an int, a bool,
// a UTC datetime, None or a new UUID. A failure is recorded in the caller's Error and signalled by
// a null return. The arrays below give each function's argument names in positional order.
constexpr const char* kUuidOnly[] = {"uuid_value"};
constexpr const char* kUuidLayout[] = {"uuid_value", "layout"};
constexpr const char* kIsRfc[] = {"uuid_value", "version", "layout"};

// An omitted layout is 1; anything passed, None included, must convert and be 1 or 2.
bool read_layout(PyObject* slot, std::uint32_t* layout, Error& error) noexcept {
    // A null slot means the argument was omitted, so only absence takes the default.
    if (slot == nullptr) {
        *layout = kLayoutRfc;
        return true;
    }
    return to_layout(slot, layout, error);
}

// PyLong_FromUnsignedLongLong covers the whole 0 to 2**64-1 range, so only allocation can fail
// here.
PyObject* new_int(std::uint64_t value, Error& error) noexcept {
    PyObject* result = PyLong_FromUnsignedLongLong(value);
    if (result == nullptr) error = Error::api_failure();
    return result;
}

// uuid_value alone, read into bytes.
bool bind_uuid_only(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::uint8_t* bytes, Error& error) noexcept {
    const Signature sig{function, kUuidOnly, 1, 1};
    PyObject* slots[1];
    // The && chain stops at the first failure, leaving that step's error in place.
    return bind(sig, args, nargs, kwnames, slots, error) && read_uuid(slots[0], bytes, error);
}

// uuid_value and a layout (required or defaulting to 1): the layout is checked before the
// UUID is read.
bool bind_uuid_layout(const char* function, std::uint8_t required, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, std::uint8_t* bytes, std::uint32_t* layout, Error& error) noexcept {
    // required is 1 where layout defaults to RFC order and 2 for the *_in readers that demand it.
    // The layout is validated before the UUID's int is read, so a call with a bad layout and a bad
    // UUID reports the layout.
    const Signature sig{function, kUuidLayout, 2, required};
    PyObject* slots[2];
    return bind(sig, args, nargs, kwnames, slots, error) && read_layout(slots[1], layout, error) &&
           read_uuid(slots[0], bytes, error);
}

using Rearrange = void (*)(std::uint8_t*) noexcept;

// Shared body of the four order conversions. The bytes are copied into a local array, reordered in
// place and built into a fresh UUID, so the argument object is never modified.
PyObject* convert(const char* function, Rearrange rearrange, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  Error& error) noexcept {
    std::uint8_t bytes[16];
    if (!bind_uuid_only(function, args, nargs, kwnames, bytes, error)) return nullptr;
    rearrange(bytes);
    return make_uuid(bytes, error);
}

}  // namespace

PyObject* version(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint8_t bytes[16];
    std::uint32_t layout;
    if (!bind_uuid_layout("version", 1, args, nargs, kwnames, bytes, &layout, error)) return nullptr;
    return new_int(corvane::version(bytes, layout), error);
}

PyObject* variant(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint8_t bytes[16];
    if (!bind_uuid_only("variant", args, nargs, kwnames, bytes, error)) return nullptr;
    return new_int(corvane::variant(bytes), error);
}

PyObject* is_rfc(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    // Two of three arguments are required. version goes through to_u8 before the layout and the
    // UUID are read, so a version past 255 fails there, while 16 to 255 reach the core.
    const Signature sig{"is_rfc", kIsRfc, 3, 2};
    PyObject* slots[3];
    std::uint8_t version;
    std::uint32_t layout;
    std::uint8_t bytes[16];
    if (!bind(sig, args, nargs, kwnames, slots, error) || !to_u8("version", slots[1], &version, error) ||
        !read_layout(slots[2], &layout, error) || !read_uuid(slots[0], bytes, error)) {
        return nullptr;
    }
    PyObject* result = corvane::is_rfc(bytes, version, layout) ? Py_True : Py_False;
    // Py_True and Py_False are shared objects, so the caller's reference must be taken explicitly.
    Py_INCREF(result);
    return result;
}

PyObject* get_timestamp(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint8_t bytes[16];
    std::uint32_t layout;
    if (!bind_uuid_layout("get_timestamp", 1, args, nargs, kwnames, bytes, &layout, error)) return nullptr;
    std::uint64_t millis = 0;
    // One core call decides both whether a timestamp exists and its value. A zero return is
    // answered with None, and millis is then not used.
    if (corvane::get_timestamp(bytes, layout, &millis) == 0) Py_RETURN_NONE;
    return make_utc_datetime(millis, error);
}

PyObject* v6_timestamp(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint8_t bytes[16];
    std::uint32_t layout;
    if (!bind_uuid_layout("v6_timestamp", 1, args, nargs, kwnames, bytes, &layout, error)) return nullptr;
    // Unlike get_timestamp, there is no version or variant check here. make_utc_datetime refuses a
    // year past 9999 with OverflowError.
    return make_utc_datetime(corvane::v6_unix_millis_in(bytes, layout), error);
}

PyObject* v7_timestamp(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint8_t bytes[16];
    std::uint32_t layout;
    if (!bind_uuid_layout("v7_timestamp", 1, args, nargs, kwnames, bytes, &layout, error)) return nullptr;
    return make_utc_datetime(corvane::v7_unix_millis_in(bytes, layout), error);
}

PyObject* v6_unix_millis(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint8_t bytes[16];
    if (!bind_uuid_only("v6_unix_millis", args, nargs, kwnames, bytes, error)) return nullptr;
    // These readers fix the RFC 9562 layout; the *_in forms below take the layout as a required
    // second argument.
    return new_int(corvane::v6_unix_millis_in(bytes, kLayoutRfc), error);
}

PyObject* v7_unix_millis(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint8_t bytes[16];
    if (!bind_uuid_only("v7_unix_millis", args, nargs, kwnames, bytes, error)) return nullptr;
    return new_int(corvane::v7_unix_millis_in(bytes, kLayoutRfc), error);
}

PyObject* v6_unix_millis_in(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept {
    std::uint8_t bytes[16];
    std::uint32_t layout;
    if (!bind_uuid_layout("v6_unix_millis_in", 2, args, nargs, kwnames, bytes, &layout, error)) return nullptr;
    return new_int(corvane::v6_unix_millis_in(bytes, layout), error);
}

PyObject* v7_unix_millis_in(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept {
    std::uint8_t bytes[16];
    std::uint32_t layout;
    if (!bind_uuid_layout("v7_unix_millis_in", 2, args, nargs, kwnames, bytes, &layout, error)) return nullptr;
    return new_int(corvane::v7_unix_millis_in(bytes, layout), error);
}

PyObject* v6_to_sql_order(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Error& error) noexcept {
    return convert("v6_to_sql_order", corvane::v6_to_sql_order, args, nargs, kwnames, error);
}

PyObject* v6_from_sql_order(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept {
    // Going from SQL order is the core's reordering back to RFC order.
    return convert("v6_from_sql_order", corvane::v6_to_rfc_order, args, nargs, kwnames, error);
}

PyObject* v7_to_sql_order(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Error& error) noexcept {
    return convert("v7_to_sql_order", corvane::v7_to_sql_order, args, nargs, kwnames, error);
}

PyObject* v7_from_sql_order(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept {
    return convert("v7_from_sql_order", corvane::v7_to_rfc_order, args, nargs, kwnames, error);
}

PyObject* native_version(PyObject*, Error& error) noexcept {
    // The same packed number corvane_version returns, decoded the way C callers decode it.
    constexpr std::uint32_t packed = corvane::kPackedVersion;
    // Major is the packed value shifted by 16 with no mask, while minor and patch are single
    // bytes. For example, a packed 0x010203 formats as 1.2.3.
    PyObject* text =
        PyUnicode_FromFormat("%u.%u.%u", static_cast<unsigned>(packed >> 16), static_cast<unsigned>(packed >> 8 & 0xFF),
                             static_cast<unsigned>(packed & 0xFF));
    if (text == nullptr) error = Error::api_failure();
    return text;
}

}  // namespace corvane::py
