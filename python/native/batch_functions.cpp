// Batches: lists of uuid.UUID from one core batch, and fills of a caller's bytearray.
#include <cstdint>

#include "binder.hpp"
#include "core/batch.hpp"
#include "core/uuid_constants.hpp"
#include "functions.hpp"
#include "generation_errors.hpp"
#include "pinned_buffer.hpp"
#include "python.hpp"
#include "stdlib_objects.hpp"
#include "timearg.hpp"

namespace corvane::py {

namespace {

constexpr const char* kBatch[] = {"count", "unix_millis"};
constexpr const char* kFill[] = {"buffer", "unix_millis"};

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

bool bind_batch(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, std::uint32_t* count,
                TimeArg* time, Error& error) noexcept {
    const Signature sig{function, kBatch, 2, 1};
    PyObject* slots[2];
    return bind(sig, args, nargs, kwnames, slots, error) && to_u32("count", slots[0], count, error) &&
           read_time_arg(slots[1], time, error);
}

// Checks the buffer and its length and pins it; yields its number of UUIDs.
bool bind_fill(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PinnedBuffer& pinned,
               std::uint32_t* count, TimeArg* time, Error& error) noexcept {
    const Signature sig{function, kFill, 2, 1};
    PyObject* slots[2];
    if (!bind(sig, args, nargs, kwnames, slots, error)) return false;
    PyObject* buffer = slots[0];
    if (!PyType_IsSubtype(Py_TYPE(buffer), &PyByteArray_Type)) {
        error = argument_error("buffer", cast_error(buffer, "bytearray"));
        return false;
    }
    if (!read_time_arg(slots[1], time, error) || !pinned.hold(buffer, PyBUF_WRITABLE, error)) return false;
    const std::uint64_t length = pinned.size();
    if (length % 16 != 0) {
        error =
            Error::deferred(PyExc_ValueError, "buffer length must be a multiple of 16 (one whole UUID per 16 bytes)");
        return false;
    }
    // A bytearray may hold more UUIDs than one count can name; the core alone checks
    // the v7 counter space, after the time.
    if (!check_batch_count(length / 16, kMaxBatchCount, error) || !resolve_time(time, error)) return false;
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

// The core batches into `data`, which holds count * 16 bytes; a failure becomes the
// Python exception of its status.
bool mint_v6(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* data, Error& error) noexcept {
    const Status status = corvane::new_v6_batch(unix_millis, count, data);
    if (status == Status::Ok) return true;
    error = generation_error(Minting::V6Batch, status);
    return false;
}

bool mint_v7(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* data, Error& error) noexcept {
    const GenerationResult result = corvane::new_v7_batch(unix_millis, count, data, std::uint64_t{count} * 16);
    if (result.ok()) return true;
    error = generation_error(Minting::V7Batch, result.status);
    return false;
}

}  // namespace

// The v6 core tests the time first, also for a count of 0, and touches no memory then.
PyObject* new_v6_batch(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint32_t count;
    TimeArg time;
    BatchBuffer buffer;
    if (!bind_batch("new_v6_batch", args, nargs, kwnames, &count, &time, error) || !buffer.allocate(count, error) ||
        !resolve_time(&time, error) || !mint_v6(time.millis, count, buffer.data(), error)) {
        return nullptr;
    }
    return uuid_list(buffer.data(), count, error);
}

PyObject* new_v7_batch(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    std::uint32_t count;
    TimeArg time;
    if (!bind_batch("new_v7_batch", args, nargs, kwnames, &count, &time, error)) return nullptr;
    // Before the allocation, the clock and the core's own time test.
    if (count > kMaxV7Batch) {
        error = generation_error(Minting::V7Batch, Status::CountTooLarge);
        return nullptr;
    }
    BatchBuffer buffer;
    if (!buffer.allocate(count, error) || !resolve_time(&time, error) ||
        !mint_v7(time.millis, count, buffer.data(), error)) {
        return nullptr;
    }
    return uuid_list(buffer.data(), count, error);
}

PyObject* fill_v6_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedBuffer pinned;
    std::uint32_t count;
    TimeArg time;
    if (!bind_fill("fill_v6_bytes", args, nargs, kwnames, pinned, &count, &time, error) ||
        !mint_v6(time.millis, count, pinned.data(), error)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* fill_v7_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PinnedBuffer pinned;
    std::uint32_t count;
    TimeArg time;
    if (!bind_fill("fill_v7_bytes", args, nargs, kwnames, pinned, &count, &time, error) ||
        !mint_v7(time.millis, count, pinned.data(), error)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace corvane::py
