// Batches: lists of uuid.UUID from one core batch, and fills of a caller's bytearray.
#include <cstdint>

#include "core/batch.hpp"
#include "binder.hpp"
#include "stdlib_objects.hpp"
#include "core/uuid_constants.hpp"
#include "functions.hpp"
#include "python.hpp"
#include "core/status.hpp"
#include "timearg.hpp"

namespace corvane::py {

namespace {

constexpr const char* kBatch[] = {"count", "unix_millis"};
constexpr const char* kFill[] = {"buffer", "unix_millis"};

constexpr std::string_view kV6Range = "unix_millis does not fit the 60-bit v6 timestamp field";
constexpr std::string_view kV7Range = "unix_millis must be non-negative and fit within 48 bits";
constexpr std::string_view kCountTooLarge = "batch count exceeds the 26-bit counter space (67108864 per call)";
constexpr std::string_view kV6RandomFailed = "uuid_new_v6_batch: random source failure";
constexpr std::string_view kV7RandomFailed = "uuid_new_v7_batch: random source failure";
// A bytearray may hold more UUIDs than one count can name.
constexpr std::uint64_t kMaxFillBytes = 16ULL * 0xFFFF'FFFFULL;

// The batch buffer of new_v*_batch: count * 16 bytes, released on every path.
class BatchBuffer {
public:
    BatchBuffer() noexcept = default;
    BatchBuffer(const BatchBuffer&) = delete;
    BatchBuffer& operator=(const BatchBuffer&) = delete;
    ~BatchBuffer() { PyMem_Free(data_); }

    bool allocate(std::uint32_t count, Error& error) noexcept {
        if (count == 0) return true;
        data_ = static_cast<std::uint8_t*>(PyMem_Malloc(static_cast<std::size_t>(count) * 16));
        if (data_ != nullptr) return true;
        Text message;
        message.add("cannot allocate a batch of ").add_decimal(count).add(" UUIDs");
        error = Error::deferred(PyExc_MemoryError, std::move(message));
        return false;
    }

    std::uint8_t* data() const noexcept { return data_; }

private:
    std::uint8_t* data_ = nullptr;
};

bool bind_batch(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                std::uint32_t* count, TimeArg* time, Error& error) noexcept {
    const Signature sig{function, kBatch, 2, 1};
    PyObject* slots[2];
    return bind(sig, args, nargs, kwnames, slots, error) && to_u32("count", slots[0], count, error) &&
           read_time_arg(slots[1], time, error);
}

// Checks the buffer and its length; yields its data and its number of UUIDs.
bool bind_fill(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
               std::uint8_t** data, std::uint32_t* count, TimeArg* time, Error& error) noexcept {
    const Signature sig{function, kFill, 2, 1};
    PyObject* slots[2];
    if (!bind(sig, args, nargs, kwnames, slots, error)) return false;
    PyObject* buffer = slots[0];
    if (!PyType_IsSubtype(Py_TYPE(buffer), &PyByteArray_Type)) {
        error = argument_error("buffer", cast_error(buffer, "bytearray"));
        return false;
    }
    if (!read_time_arg(slots[1], time, error)) return false;
    const auto length = static_cast<std::uint64_t>(PyByteArray_Size(buffer));
    if (length % 16 != 0) {
        error = Error::deferred(PyExc_ValueError, "buffer length must be a multiple of 16 (one whole UUID per 16 bytes)");
        return false;
    }
    if (length > kMaxFillBytes) {
        error = Error::deferred(PyExc_ValueError, "buffer holds more UUIDs than one batch can mint (4294967295)");
        return false;
    }
    if (!resolve_time(time, error)) return false;
    *data = reinterpret_cast<std::uint8_t*>(PyByteArray_AsString(buffer));
    *count = static_cast<std::uint32_t>(length / 16);
    return true;
}

// One uuid.UUID per 16 bytes, in order; no partial list on failure.
PyObject* uuid_list(const std::uint8_t* data, std::uint32_t count, Error& error) noexcept {
    PyObject* list = PyList_New(0);
    if (list == nullptr) {
        error = Error::api_failure();
        return nullptr;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        PyObject* uuid = make_uuid(data + 16 * static_cast<std::size_t>(i), error);
        if (uuid == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        const int appended = PyList_Append(list, uuid);
        Py_DECREF(uuid);
        if (appended < 0) {
            Py_DECREF(list);
            error = Error::fetch();
            return nullptr;
        }
    }
    return list;
}

// The Python face of a v7 batch core failure.
Error v7_batch_error(GenerationResult result) noexcept {
    switch (result.status) {
        case Status::TimestampOutOfRange:
            return Error::deferred(PyExc_ValueError, kV7Range);
        case Status::RandomSourceFailed:
            return Error::deferred(PyExc_RuntimeError, kV7RandomFailed);
        case Status::CountTooLarge:
            return Error::deferred(PyExc_ValueError, kCountTooLarge);
        default:
            return Error::internal("the v7 batch core rejected a buffer of exactly count * 16 bytes");
    }
}

}  // namespace

PyObject* new_v6_batch(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept {
    std::uint32_t count;
    TimeArg time;
    BatchBuffer buffer;
    if (!bind_batch("new_v6_batch", args, nargs, kwnames, &count, &time, error) || !buffer.allocate(count, error) ||
        !resolve_time(&time, error)) {
        return nullptr;
    }
    if (time.millis > kV6MaxUnixMillis) {
        error = Error::deferred(PyExc_ValueError, kV6Range);
        return nullptr;
    }
    if (count > 0 && corvane::new_v6_batch(time.millis, count, buffer.data()) != Status::Ok) {
        error = Error::deferred(PyExc_RuntimeError, kV6RandomFailed);
        return nullptr;
    }
    return uuid_list(buffer.data(), count, error);
}

PyObject* new_v7_batch(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept {
    std::uint32_t count;
    TimeArg time;
    if (!bind_batch("new_v7_batch", args, nargs, kwnames, &count, &time, error)) return nullptr;
    if (count > kMaxV7Batch) {
        error = Error::deferred(PyExc_ValueError, kCountTooLarge);
        return nullptr;
    }
    BatchBuffer buffer;
    if (!buffer.allocate(count, error) || !resolve_time(&time, error)) return nullptr;
    const GenerationResult result =
        corvane::new_v7_batch(time.millis, count, buffer.data(), static_cast<std::uint64_t>(count) * 16);
    if (!result.ok()) {
        error = v7_batch_error(result);
        return nullptr;
    }
    return uuid_list(buffer.data(), count, error);
}

PyObject* fill_v6_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Error& error) noexcept {
    std::uint8_t* data;
    std::uint32_t count;
    TimeArg time;
    if (!bind_fill("fill_v6_bytes", args, nargs, kwnames, &data, &count, &time, error)) return nullptr;
    if (time.millis > kV6MaxUnixMillis) {
        error = Error::deferred(PyExc_ValueError, kV6Range);
        return nullptr;
    }
    if (count > 0 && corvane::new_v6_batch(time.millis, count, data) != Status::Ok) {
        error = Error::deferred(PyExc_RuntimeError, kV6RandomFailed);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* fill_v7_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Error& error) noexcept {
    std::uint8_t* data;
    std::uint32_t count;
    TimeArg time;
    if (!bind_fill("fill_v7_bytes", args, nargs, kwnames, &data, &count, &time, error)) return nullptr;
    const GenerationResult result =
        corvane::new_v7_batch(time.millis, count, data, static_cast<std::uint64_t>(count) * 16);
    if (!result.ok()) {
        error = v7_batch_error(result);
        return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace corvane::py
