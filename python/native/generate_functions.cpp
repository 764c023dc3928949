// new_v4, new_v5, new_v6, new_v7: one uuid.UUID each, minted by the core in-process.
#include <cstdint>

#include "binder.hpp"
#include "core/single_uuid.hpp"
#include "functions.hpp"
#include "generation_errors.hpp"
#include "python.hpp"
#include "stdlib_objects.hpp"
#include "timearg.hpp"

namespace corvane::py {

namespace {

// Position 0 binds to namespace and position 1 to name; the order of names fixes which slot each
// argument lands in.
constexpr const char* kNew5[] = {"namespace", "name"};
constexpr const char* kTimeOnly[] = {"unix_millis"};

bool bind_time_only(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, TimeArg* time,
                    Error& error) noexcept {
    const Signature sig{function, kTimeOnly, 1, 0};
    PyObject* slots[1];
    // Binding, reading and resolving run in order, each only after the one before succeeds. The
    // single slot matches count 1, and required 0 lets it stay null.
    return bind(sig, args, nargs, kwnames, slots, error) && read_time_arg(slots[0], time, error) &&
           resolve_time(time, error);
}

// The UUID of a successful mint, or the error of a failed one.
PyObject* minted(Minting op, Status status, const std::uint8_t* bytes, Error& error) noexcept {
    // make_uuid can fail too, filling `error` itself.
    if (status == Status::Ok) return make_uuid(bytes, error);
    error = generation_error(op, status);
    return nullptr;
}

}  // namespace

PyObject* new_v4(PyObject*, Error& error) noexcept {
    std::uint8_t bytes[16];
    return minted(Minting::V4, corvane::new_v4(bytes), bytes, error);
}

PyObject* new_v5(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    const Signature sig{"new_v5", kNew5, 2, 2};
    PyObject* slots[2];
    if (!bind(sig, args, nargs, kwnames, slots, error)) return nullptr;
    PyObject* name = slots[1];
    const bool is_str = PyUnicode_Check(name);
    // The type of `name` is checked before the namespace is read. With both wrong, the report is
    // "argument 'name': must be str or bytes".
    if (!is_str && !PyBytes_Check(name)) {
        error = argument_error("name", Error::deferred(PyExc_TypeError, "must be str or bytes"));
        return nullptr;
    }
    std::uint8_t namespace_bytes[16];
    if (!read_uuid(slots[0], namespace_bytes, error)) return nullptr;

    Py_ssize_t size = 0;
    // A str is hashed as its UTF-8 form. One with unpaired surrogates fails to encode, and that
    // UnicodeEncodeError is fetched and returned.
    const char* data = is_str ? PyUnicode_AsUTF8AndSize(name, &size) : PyBytes_AsString(name);
    if (data == nullptr) {
        error = Error::fetch();
        return nullptr;
    }
    // PyBytes_AsString gives no length, so it is read separately; this keeps embedded zero bytes
    // in the hashed name.
    if (!is_str) size = PyBytes_Size(name);
    std::uint8_t bytes[16];
    // No status is checked for new_v5; only make_uuid can fail after this point.
    corvane::new_v5(namespace_bytes, reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size),
                    bytes);
    return make_uuid(bytes, error);
}

// The core tests the time before it reads any random byte, so its status alone decides.
PyObject* new_v6(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    TimeArg time;
    if (!bind_time_only("new_v6", args, nargs, kwnames, &time, error)) return nullptr;
    std::uint8_t bytes[16];
    return minted(Minting::V6, corvane::new_v6(time.millis, bytes), bytes, error);
}

PyObject* new_v7(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    TimeArg time;
    if (!bind_time_only("new_v7", args, nargs, kwnames, &time, error)) return nullptr;
    std::uint8_t bytes[16];
    // Of the core's v7 result, only status is used; the bytes land in `bytes`.
    return minted(Minting::V7, corvane::new_v7(time.millis, bytes).status, bytes, error);
}

}  // namespace corvane::py
