// new_v4, new_v5, new_v6, new_v7: one uuid.UUID each, minted by the core in-process.
#include <cstdint>

#include "binder.hpp"
#include "stdlib_objects.hpp"
#include "core/uuid_constants.hpp"
#include "core/clock.hpp"
#include "functions.hpp"
#include "core/generators.hpp"
#include "python.hpp"
#include "timearg.hpp"

namespace corvane::py {

namespace {

constexpr const char* kNew5[] = {"namespace", "name"};
constexpr const char* kTimeOnly[] = {"unix_millis"};

constexpr std::string_view kV6Range = "unix_millis does not fit the 60-bit v6 timestamp field";
constexpr std::string_view kV7Range = "unix_millis must be non-negative and fit within 48 bits";

bool bind_time_only(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    TimeArg* time, Error& error) noexcept {
    const Signature sig{function, kTimeOnly, 1, 0};
    PyObject* slots[1];
    return bind(sig, args, nargs, kwnames, slots, error) && read_time_arg(slots[0], time, error) &&
           resolve_time(time, error);
}

}  // namespace

bool read_time_arg(PyObject* slot, TimeArg* time, Error& error) noexcept {
    time->given = slot != nullptr && slot != Py_None;
    return !time->given || to_u64("unix_millis", slot, &time->millis, error);
}

bool resolve_time(TimeArg* time, Error& error) noexcept {
    if (time->given) return true;
    if (!now_unix_millis(&time->millis)) {
        error = Error::internal("the realtime clock could not be read");
        return false;
    }
    time->given = true;
    return true;
}

PyObject* new_v4(PyObject*, Error& error) noexcept {
    std::uint8_t bytes[16];
    if (corvane::new_v4(bytes) != Status::Ok) {
        error = Error::deferred(PyExc_RuntimeError, "uuid_new_v4: random source failure");
        return nullptr;
    }
    return make_uuid(bytes, error);
}

PyObject* new_v5(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    const Signature sig{"new_v5", kNew5, 2, 2};
    PyObject* slots[2];
    if (!bind(sig, args, nargs, kwnames, slots, error)) return nullptr;
    PyObject* name = slots[1];
    const bool is_str = PyUnicode_Check(name);
    if (!is_str && !PyBytes_Check(name)) {
        error = argument_error("name", Error::deferred(PyExc_TypeError, "must be str or bytes"));
        return nullptr;
    }
    std::uint8_t namespace_bytes[16];
    if (!read_uuid(slots[0], namespace_bytes, error)) return nullptr;

    const char* data;
    Py_ssize_t size;
    if (is_str) {
        data = PyUnicode_AsUTF8AndSize(name, &size);
        if (data == nullptr) {
            error = Error::fetch();
            return nullptr;
        }
    } else {
        data = PyBytes_AsString(name);
        size = PyBytes_Size(name);
        if (data == nullptr) {
            error = Error::fetch();
            return nullptr;
        }
    }
    std::uint8_t bytes[16];
    corvane::new_v5(namespace_bytes, reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size),
                    bytes);
    return make_uuid(bytes, error);
}

PyObject* new_v6(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    TimeArg time;
    if (!bind_time_only("new_v6", args, nargs, kwnames, &time, error)) return nullptr;
    if (time.millis > kV6MaxUnixMillis) {
        error = Error::deferred(PyExc_ValueError, kV6Range);
        return nullptr;
    }
    std::uint8_t bytes[16];
    switch (corvane::new_v6(time.millis, bytes)) {
        case Status::Ok:
            return make_uuid(bytes, error);
        case Status::RandomSourceFailed:
            error = Error::deferred(PyExc_RuntimeError, "uuid_new_v6: random source failure");
            return nullptr;
        default:
            error = Error::internal("the v6 generator failed after its time check passed");
            return nullptr;
    }
}

PyObject* new_v7(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    TimeArg time;
    if (!bind_time_only("new_v7", args, nargs, kwnames, &time, error)) return nullptr;
    std::uint8_t bytes[16];
    switch (corvane::new_v7(time.millis, bytes).status) {
        case Status::Ok:
            return make_uuid(bytes, error);
        case Status::TimestampOutOfRange:
            error = Error::deferred(PyExc_ValueError, kV7Range);
            return nullptr;
        case Status::RandomSourceFailed:
            error = Error::deferred(PyExc_RuntimeError, "uuid_new_v7: random source failure");
            return nullptr;
        default:
            error = Error::internal("the v7 generator reported a failure it cannot have");
            return nullptr;
    }
}

}  // namespace corvane::py
