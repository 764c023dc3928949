// Fills of any writable buffer, minted through the C exports of the loaded
// corvane._native file so that every v7 value takes its counter value from the process's
// one counter. The buffers stay pinned for the call, and the core takes no locks, so the
// bulk work runs without the interpreter lock.
#include "column_functions.hpp"

#include <cstdint>

#include "core/byte_order.hpp"
#include "core/entropy.hpp"
#include "core/status.hpp"
#include "core/time_fields.hpp"
#include "core/uuid_constants.hpp"
#include "native/binder.hpp"
#include "native/generation_errors.hpp"
#include "native/timearg.hpp"
#include "native_exports.hpp"
#include "buffer_checks.hpp"

namespace corvane::columns {

namespace {

using py::Error;
using py::Minting;
using py::Text;

NativeExports exports;

constexpr const char* kBufferOnly[] = {"buffer"};
constexpr const char* kBufferAndTime[] = {"buffer", "unix_millis"};
constexpr const char* kReadTimes[] = {"uuids", "out", "version"};
constexpr const char* kReorder[] = {"buffer", "version", "layout"};

// The C batches name their count in 32 bits.
constexpr std::uint64_t kMaxBatchRows = 0xFFFF'FFFFULL;

// Runs f() without the interpreter lock.
template <class F>
auto unlocked(F f) noexcept {
    PyThreadState* state = PyEval_SaveThread();
    auto result = f();
    PyEval_RestoreThread(state);
    return result;
}

bool bind_buffer(const char* function, const char* const* names, std::uint8_t count, std::uint8_t required,
                 PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** slots, PinnedBuffer& out,
                 Error& error) noexcept {
    const py::Signature sig{function, names, count, required};
    return py::bind(sig, args, nargs, kwnames, slots, error) && pin_uuids(out, "buffer", slots[0], true, error);
}

bool check_rows(std::uint64_t rows, std::uint64_t limit, Error& error) noexcept {
    if (rows <= limit) return true;
    error = limit == kMaxV7Batch
                ? py::generation_error(Minting::V7Batch, Status::CountTooLarge)
                : Error::deferred(PyExc_ValueError, "buffer holds more UUIDs than one batch can mint (4294967295)");
    return false;
}

bool check_status(Minting op, std::uint32_t status, Error& error) noexcept {
    if (status == 0) return true;
    error = py::generation_error(op, static_cast<Status>(status));
    return false;
}

std::uint64_t time_at(const std::uint8_t* times, std::size_t i) noexcept { return load_native64(times + 8 * i); }

Error time_error(std::size_t row, std::string_view rule) noexcept {
    Text message;
    message.add("unix_millis[").add_decimal(row).add("] ").add(rule);
    return Error::deferred(PyExc_ValueError, std::move(message));
}

// Every time must be a version 7 time. A run of equal times may take the counter's
// wrap, which moves the rest of the run to the next millisecond; at the last
// millisecond there is none, so such a run is refused now, whether or not the wrap
// falls into it: before the counter is touched, the wrap's position is unknown.
bool check_v7_times(const std::uint8_t* times, std::size_t rows, Error& error) noexcept {
    for (std::size_t i = 0; i < rows; ++i) {
        const std::uint64_t t = time_at(times, i);
        if (t >= kV7TimeLimit) {
            error = time_error(i, "must be non-negative and fit within 48 bits");
            return false;
        }
        if (t == kV7TimeLimit - 1 && i > 0 && time_at(times, i - 1) == t) {
            error = time_error(i, "repeats the last v7 millisecond, which leaves no room to carry a counter wrap");
            return false;
        }
    }
    return true;
}

bool check_v6_times(const std::uint8_t* times, std::size_t rows, Error& error) noexcept {
    for (std::size_t i = 0; i < rows; ++i) {
        if (time_at(times, i) > kV6MaxUnixMillis) {
            error = time_error(i, "must be non-negative and fit the 60-bit v6 timestamp field");
            return false;
        }
    }
    return true;
}

void set_v7_time(std::uint8_t* row, std::uint64_t unix_millis) noexcept {
    store_be64(row, unix_millis << 16 | (load_be64(row) & 0xFFFF));
}

// The 26-bit counter field of an RFC-order v7 value.
std::uint32_t v7_counter(const std::uint8_t* row) noexcept {
    const std::uint32_t high = (std::uint32_t{row[6]} & 0x0F) << 8 | row[7];
    const std::uint32_t low = (std::uint32_t{row[8]} & 0x3F) << 8 | row[9];
    return high << 14 | low;
}

// Mints `rows` v7 values with one batch (one counter reservation, one random read) and
// gives each its own row's time. The batch is minted at time 0, which it may always
// carry; where its counter field wraps to 0, the run of equal times that the wrap falls
// into moves to the next millisecond from there on, as a batch moves its later values.
std::uint32_t mint_v7_times(std::uint8_t* out, const std::uint8_t* times, std::size_t rows) noexcept {
    if (const std::uint32_t status = exports.new_v7_batch(0, static_cast<std::uint32_t>(rows), out); status != 0)
        return status;
    const std::size_t room = kMaxV7Batch - v7_counter(out);
    const std::size_t before_wrap = room < rows ? room : rows;
    for (std::size_t i = 0; i < before_wrap; ++i) set_v7_time(out + 16 * i, time_at(times, i));
    std::size_t i = before_wrap;
    if (i < rows) {
        const std::uint64_t carried = time_at(times, i - 1);
        for (; i < rows && time_at(times, i) == carried; ++i) set_v7_time(out + 16 * i, carried + 1);
    }
    for (; i < rows; ++i) set_v7_time(out + 16 * i, time_at(times, i));
    return 0;
}

// Mints `rows` v6 values with one batch and writes each row's timestamp over the batch's.
std::uint32_t mint_v6_times(std::uint8_t* out, const std::uint8_t* times, std::size_t rows) noexcept {
    if (const std::uint32_t status = exports.new_v6_batch(0, static_cast<std::uint32_t>(rows), out); status != 0)
        return status;
    for (std::size_t i = 0; i < rows; ++i) store_be64(out + 16 * i, fields::v6_high(time_at(times, i)));
    return 0;
}

bool mint_v4(std::uint8_t* out, std::uint64_t length) noexcept {
    if (fill_random(out, length) != 0) return false;
    for (std::uint64_t at = 0; at < length; at += 16) {
        out[at + 6] = static_cast<std::uint8_t>(0x40 | (out[at + 6] & 0x0F));
        out[at + 8] = static_cast<std::uint8_t>(0x80 | (out[at + 8] & 0x3F));
    }
    return true;
}

// The checks of the per-row fills: the times fit the rows, do not share memory with the
// output, and are all times of the version.
using TimesCheck = bool (*)(const std::uint8_t*, std::size_t, Error&) noexcept;

bool bind_times(PyObject* slot, const PinnedBuffer& out, PinnedBuffer& times, TimesCheck check, Error& error) noexcept {
    if (!pin_times(times, "unix_millis", slot, out.size() / 16, false, error)) return false;
    if (out.overlaps(times)) {
        error = Error::deferred(PyExc_ValueError, "unix_millis and buffer share memory");
        return false;
    }
    return check(times.data(), static_cast<std::size_t>(out.size() / 16), error);
}

// The version, and the layout when one is passed.
bool check_version_and_layout(PyObject* version_slot, PyObject* layout_slot, std::uint8_t* version,
                              std::uint32_t* layout, Error& error) noexcept {
    if (!py::to_u8("version", version_slot, version, error) ||
        (layout_slot != nullptr && !py::to_u32("layout", layout_slot, layout, error)))
        return false;
    if (*version != 6 && *version != 7) {
        Text message;
        message.add("version must be 6 or 7, not ").add_decimal(*version);
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return false;
    }
    if (*layout != kLayoutRfc && *layout != kLayoutSql) {
        Text message;
        message.add("layout must be 1 (RFC 9562) or 2 (SQL Server), not ").add_decimal(*layout);
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return false;
    }
    return true;
}

}  // namespace

bool bind_native_exports(Error& error) noexcept { return find_native_exports(&exports, error); }

PyObject* fill_v4(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[1];
    PinnedBuffer out;
    if (!bind_buffer("fill_v4", kBufferOnly, 1, 1, args, nargs, kwnames, slots, out, error)) return nullptr;
    if (out.size() > 0 && !unlocked([&out] { return mint_v4(out.data(), out.size()); })) {
        error = py::generation_error(Minting::V4, Status::RandomSourceFailed);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* fill_v6(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[2];
    PinnedBuffer out;
    py::TimeArg time;
    if (!bind_buffer("fill_v6", kBufferAndTime, 2, 1, args, nargs, kwnames, slots, out, error) ||
        !py::read_time_arg(slots[1], &time, error) || !check_rows(out.size() / 16, kMaxBatchRows, error) ||
        !py::resolve_time(&time, error)) {
        return nullptr;
    }
    const auto rows = static_cast<std::uint32_t>(out.size() / 16);
    const std::uint32_t status = rows == 0
                                     ? exports.new_v6_batch(time.millis, 0, out.data())
                                     : unlocked([&] { return exports.new_v6_batch(time.millis, rows, out.data()); });
    if (!check_status(Minting::V6Batch, status, error)) return nullptr;
    Py_RETURN_NONE;
}

PyObject* fill_v7(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[2];
    PinnedBuffer out;
    py::TimeArg time;
    if (!bind_buffer("fill_v7", kBufferAndTime, 2, 1, args, nargs, kwnames, slots, out, error) ||
        !py::read_time_arg(slots[1], &time, error) || !check_rows(out.size() / 16, kMaxBatchRows, error) ||
        !py::resolve_time(&time, error)) {
        return nullptr;
    }
    const auto rows = static_cast<std::uint32_t>(out.size() / 16);
    const std::uint32_t status = rows == 0
                                     ? exports.new_v7_batch(time.millis, 0, out.data())
                                     : unlocked([&] { return exports.new_v7_batch(time.millis, rows, out.data()); });
    if (!check_status(Minting::V7Batch, status, error)) return nullptr;
    Py_RETURN_NONE;
}

PyObject* fill_v6_times(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[2];
    PinnedBuffer out;
    PinnedBuffer times;
    if (!bind_buffer("fill_v6_times", kBufferAndTime, 2, 2, args, nargs, kwnames, slots, out, error) ||
        !check_rows(out.size() / 16, kMaxBatchRows, error) ||
        !bind_times(slots[1], out, times, check_v6_times, error)) {
        return nullptr;
    }
    const auto rows = static_cast<std::size_t>(out.size() / 16);
    if (rows > 0 && !check_status(Minting::V6Batch,
                                  unlocked([&] { return mint_v6_times(out.data(), times.data(), rows); }), error)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* fill_v7_times(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[2];
    PinnedBuffer out;
    PinnedBuffer times;
    if (!bind_buffer("fill_v7_times", kBufferAndTime, 2, 2, args, nargs, kwnames, slots, out, error) ||
        !check_rows(out.size() / 16, kMaxV7Batch, error) || !bind_times(slots[1], out, times, check_v7_times, error)) {
        return nullptr;
    }
    const auto rows = static_cast<std::size_t>(out.size() / 16);
    if (rows > 0 && !check_status(Minting::V7Batch,
                                  unlocked([&] { return mint_v7_times(out.data(), times.data(), rows); }), error)) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* read_unix_millis(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           Error& error) noexcept {
    PyObject* slots[3];
    PinnedBuffer uuids;
    PinnedBuffer out;
    std::uint8_t version;
    std::uint32_t layout = kLayoutRfc;
    if (!py::bind({"read_unix_millis", kReadTimes, 3, 3}, args, nargs, kwnames, slots, error) ||
        !pin_uuids(uuids, "uuids", slots[0], false, error) ||
        !pin_times(out, "out", slots[1], uuids.size() / 16, true, error) ||
        !check_version_and_layout(slots[2], nullptr, &version, &layout, error)) {
        return nullptr;
    }
    const auto read = version == 6 ? exports.v6_unix_millis_in : exports.v7_unix_millis_in;
    const auto rows = static_cast<std::size_t>(uuids.size() / 16);
    unlocked([&] {
        for (std::size_t i = 0; i < rows; ++i) store_native64(out.data() + 8 * i, read(uuids.data() + 16 * i, layout));
        return true;
    });
    Py_RETURN_NONE;
}

PyObject* reorder(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[3];
    PinnedBuffer buffer;
    std::uint8_t version;
    std::uint32_t layout;
    if (!bind_buffer("reorder", kReorder, 3, 3, args, nargs, kwnames, slots, buffer, error) ||
        !check_version_and_layout(slots[1], slots[2], &version, &layout, error)) {
        return nullptr;
    }
    const bool to_sql = layout == kLayoutSql;
    const auto move = version == 6 ? (to_sql ? exports.v6_to_sql_order : exports.v6_to_rfc_order)
                                   : (to_sql ? exports.v7_to_sql_order : exports.v7_to_rfc_order);
    const auto rows = static_cast<std::size_t>(buffer.size() / 16);
    unlocked([&] {
        for (std::size_t i = 0; i < rows; ++i) move(buffer.data() + 16 * i);
        return true;
    });
    Py_RETURN_NONE;
}

}  // namespace corvane::columns
