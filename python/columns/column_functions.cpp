// Fills of any writable buffer, minted through the C exports of the loaded
// corvane._native file so that every v7 value takes its counter value from the process's
// one counter. The buffers stay pinned for the call, and the core takes no locks, so the
// bulk work runs without the interpreter lock.
#include "column_functions.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/batch.hpp"
#include "core/byte_order.hpp"
#include "core/entropy.hpp"
#include "core/status.hpp"
#include "core/time_fields.hpp"
#include "core/uuid_constants.hpp"
#include "native/binder.hpp"
#include "native/generation_errors.hpp"
#include "native/timearg.hpp"
#include "native_exports.hpp"
#include "unlocked.hpp"
#include "buffer_checks.hpp"

namespace corvane::columns {

namespace {

using py::Error;
using py::Minting;
using py::Text;

NativeExports exports;

constexpr const char* kBufferOnly[] = {"buffer"};
constexpr const char* kBufferAndTime[] = {"buffer", "unix_millis"};
constexpr const char* kFillAt[] = {"buffer", "unix_millis", "valid", "per_milli"};
constexpr const char* kReadTimes[] = {"uuids", "out", "version"};
constexpr const char* kReorder[] = {"buffer", "version", "layout"};

bool bind_buffer(const char* function, const char* const* names, std::uint8_t count, std::uint8_t required,
                 PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** slots, PinnedBuffer& out,
                 Error& error) noexcept {
    const py::Signature sig{function, names, count, required};
    return py::bind(sig, args, nargs, kwnames, slots, error) && pin_uuids(out, "buffer", slots[0], true, error);
}

std::uint64_t max_rows(std::uint8_t version) noexcept { return version == 7 ? kMaxV7Batch : py::kMaxBatchCount; }

bool check_status(Minting op, std::uint32_t status, Error& error) noexcept {
    if (status == 0) return true;
    error = py::generation_error(op, static_cast<Status>(status));
    return false;
}

Error time_error(std::size_t row, std::string_view rule) noexcept {
    Text message;
    message.add("unix_millis[").add_decimal(row).add("] ").add(rule);
    return Error::deferred(PyExc_ValueError, std::move(message));
}

// The times of the valid rows, read before a byte of the output is written: the times
// may share memory with it through a second mapping of the same pages, which no address
// check sees.
class Times {
public:
    Times() noexcept = default;
    Times(const Times&) = delete;
    Times& operator=(const Times&) = delete;
    ~Times() { PyMem_Free(values_); }

    bool allocate(std::size_t rows, Error& error) noexcept {
        if (rows == 0) return true;
        values_ = static_cast<std::uint64_t*>(PyMem_Malloc(rows * sizeof(std::uint64_t)));
        if (values_ != nullptr) return true;
        Text message;
        message.add("cannot allocate a copy of ").add_decimal(rows).add(" times");
        error = Error::deferred(PyExc_MemoryError, std::move(message));
        return false;
    }

    // Reads the time of each valid row (every row when `valid` is null) and checks it
    // against the version's rules, which see the valid rows alone, in order. Every v7 time
    // must lie below 2^48, and a run of equal times may take the counter's wrap, which
    // moves the rest of the run to the next millisecond: at the last millisecond there is
    // none, so such a run is refused now, whether or not the wrap falls into it, as its
    // position is unknown before the counter is touched. Each time is a signed count of
    // `per_milli` parts of a millisecond, taken to the millisecond that holds it (floor).
    bool read(const std::uint8_t* times, const std::uint8_t* valid, std::size_t rows, std::uint8_t version,
              std::int64_t per_milli, Error& error) noexcept {
        for (std::size_t i = 0; i < rows; ++i) {
            if (valid != nullptr && valid[i] == 0) continue;
            const std::uint64_t t = static_cast<std::uint64_t>(floor_millis(load_native64(times + 8 * i), per_milli));
            if (version == 6 && t > kV6MaxUnixMillis) {
                error = time_error(i, "must be non-negative and fit the 60-bit v6 timestamp field");
                return false;
            }
            if (version == 7 && t >= kV7TimeLimit) {
                error = time_error(i, "must be non-negative and fit within 48 bits");
                return false;
            }
            if (version == 7 && count_ > 0 && values_[count_ - 1] == t && !v7_wrap_can_carry(t)) {
                error = time_error(i, "repeats the last v7 millisecond, which leaves no room to carry a counter wrap");
                return false;
            }
            values_[count_++] = t;
        }
        return true;
    }

    std::size_t count() const noexcept { return count_; }
    std::uint64_t operator[](std::size_t i) const noexcept { return values_[i]; }

private:
    static std::int64_t floor_millis(std::uint64_t raw, std::int64_t per_milli) noexcept {
        const auto parts = static_cast<std::int64_t>(raw);
        if (per_milli == 1) return parts;
        const std::int64_t toward_zero = parts / per_milli;
        return parts % per_milli < 0 ? toward_zero - 1 : toward_zero;
    }

    std::uint64_t* values_ = nullptr;
    std::size_t count_ = 0;
};

void set_v7_time(std::uint8_t* row, std::uint64_t unix_millis) noexcept {
    store_be64(row, unix_millis << 16 | (load_be64(row) & 0xFFFF));
}

// The 26-bit counter field of an RFC-order v7 value.
std::uint32_t v7_counter(const std::uint8_t* row) noexcept {
    const std::uint32_t high = (std::uint32_t{row[6]} & 0x0F) << 8 | row[7];
    const std::uint32_t low = (std::uint32_t{row[8]} & 0x3F) << 8 | row[9];
    return high << 14 | low;
}

// Mints one v7 value per time with one batch (one counter reservation, one random read)
// and gives each its own time. The batch is minted at time 0, which it may always carry;
// where its counter field wraps to 0, the run of equal times that the wrap falls into
// moves to the next millisecond from there on, as a batch moves its later values.
std::uint32_t mint_v7_times(std::uint8_t* out, const Times& times) noexcept {
    const std::size_t rows = times.count();
    if (const std::uint32_t status = exports.new_v7_batch(0, static_cast<std::uint32_t>(rows), out); status != 0)
        return status;
    const std::size_t room = v7_room_before_wrap(v7_counter(out));
    const std::size_t before_wrap = room < rows ? room : rows;
    for (std::size_t i = 0; i < before_wrap; ++i) set_v7_time(out + 16 * i, times[i]);
    std::size_t i = before_wrap;
    if (i < rows) {
        const std::uint64_t carried = times[i - 1];
        for (; i < rows && times[i] == carried; ++i) set_v7_time(out + 16 * i, carried + 1);
    }
    for (; i < rows; ++i) set_v7_time(out + 16 * i, times[i]);
    return 0;
}

// Mints one v6 value per time with one batch and writes each time over the batch's.
std::uint32_t mint_v6_times(std::uint8_t* out, const Times& times) noexcept {
    const std::size_t rows = times.count();
    if (const std::uint32_t status = exports.new_v6_batch(0, static_cast<std::uint32_t>(rows), out); status != 0)
        return status;
    for (std::size_t i = 0; i < rows; ++i) store_be64(out + 16 * i, fields::v6_high(times[i]));
    return 0;
}

// Moves the values minted at the front of `out` to the valid rows, from the last down so
// that none is written over before it moves, and zeroes the other rows.
void spread_to_valid_rows(std::uint8_t* out, const std::uint8_t* valid, std::size_t rows, std::size_t minted) noexcept {
    for (std::size_t i = rows; i-- > minted;) {
        if (valid[i] != 0) {
            std::memcpy(out + 16 * i, out + 16 * --minted, 16);
        } else {
            std::memset(out + 16 * i, 0, 16);
        }
    }
}

bool mint_v4(std::uint8_t* out, std::uint64_t length) noexcept {
    if (fill_random(out, length) != 0) return false;
    for (std::uint64_t at = 0; at < length; at += 16) {
        out[at + 6] = static_cast<std::uint8_t>(0x40 | (out[at + 6] & 0x0F));
        out[at + 8] = static_cast<std::uint8_t>(0x80 | (out[at + 8] & 0x3F));
    }
    return true;
}

// The per-row fills: `slots` holds the buffer, the times and, when `with_valid`, one flag
// per row (None: every row is valid) and, when `with_valid`, the parts of a millisecond
// the times count (absent: 1). Everything is checked, and every time read, before the
// counter is touched or a byte of the buffer written.
PyObject* fill_times(std::uint8_t version, PyObject** slots, bool with_valid, PinnedBuffer& out,
                     Error& error) noexcept {
    PinnedBuffer times;
    PinnedBuffer valid;
    std::uint32_t per_milli = 1;
    const std::uint64_t rows = out.size() / 16;
    if (!py::check_batch_count(rows, max_rows(version), error) ||
        !pin_times(times, "unix_millis", slots[1], rows, false, error) ||
        (with_valid && slots[2] != Py_None && !pin_flags(valid, "valid", slots[2], rows, error)) ||
        (with_valid && slots[3] != nullptr && !py::to_u32("per_milli", slots[3], &per_milli, error))) {
        return nullptr;
    }
    if (per_milli == 0) {
        error = Error::deferred(PyExc_ValueError, "per_milli must be positive");
        return nullptr;
    }
    if (out.overlaps(times)) {
        error = Error::deferred(PyExc_ValueError, "unix_millis and buffer share memory");
        return nullptr;
    }
    if (rows == 0) Py_RETURN_NONE;
    Times copy;
    if (!copy.allocate(static_cast<std::size_t>(rows), error)) return nullptr;
    const std::uint8_t* flags = valid.size() > 0 ? valid.data() : nullptr;
    const auto op = version == 7 ? Minting::V7Batch : Minting::V6Batch;
    const bool ok = unlocked([&] {
        if (!copy.read(times.data(), flags, static_cast<std::size_t>(rows), version, per_milli, error)) return false;
        if (copy.count() > 0 &&
            !check_status(op, version == 7 ? mint_v7_times(out.data(), copy) : mint_v6_times(out.data(), copy), error))
            return false;
        if (flags != nullptr) spread_to_valid_rows(out.data(), flags, static_cast<std::size_t>(rows), copy.count());
        return true;
    });
    if (!ok) return nullptr;
    Py_RETURN_NONE;
}

// A fill at one time: the clock's when none is given. At the last millisecond a batch
// that crosses the counter's wrap is refused with its counter values taken; the core
// reports it as a time out of range, but the time fits: there is no next millisecond.
PyObject* fill_at_one_time(std::uint8_t version, const char* function, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[2];
    PinnedBuffer out;
    py::TimeArg time;
    if (!bind_buffer(function, kBufferAndTime, 2, 1, args, nargs, kwnames, slots, out, error) ||
        !py::read_time_arg(slots[1], &time, error) ||
        !py::check_batch_count(out.size() / 16, max_rows(version), error) || !py::resolve_time(&time, error)) {
        return nullptr;
    }
    const auto rows = static_cast<std::uint32_t>(out.size() / 16);
    const auto mint = version == 7 ? exports.new_v7_batch : exports.new_v6_batch;
    const std::uint32_t status =
        rows == 0 ? mint(time.millis, 0, out.data()) : unlocked([&] { return mint(time.millis, rows, out.data()); });
    if (version == 7 && status == static_cast<std::uint32_t>(Status::TimestampOutOfRange) &&
        time.millis < kV7TimeLimit) {
        Text message;
        message.add("unix_millis ").add(kLastMillisecondWrapText);
        error = Error::deferred(PyExc_ValueError, std::move(message));
        return nullptr;
    }
    if (!check_status(version == 7 ? Minting::V7Batch : Minting::V6Batch, status, error)) return nullptr;
    Py_RETURN_NONE;
}

// The version of a helper's call.
bool check_version(PyObject* slot, std::uint8_t* version, Error& error) noexcept {
    if (!py::to_u8("version", slot, version, error)) return false;
    if (*version == 6 || *version == 7) return true;
    Text message;
    message.add("version must be 6 or 7, not ").add_decimal(*version);
    error = Error::deferred(PyExc_ValueError, std::move(message));
    return false;
}

}  // namespace

bool bind_native_exports(Error& error) noexcept { return find_native_exports(&exports, error); }

const NativeExports& native_exports() noexcept { return exports; }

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
    return fill_at_one_time(6, "fill_v6", args, nargs, kwnames, error);
}

PyObject* fill_v7(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    return fill_at_one_time(7, "fill_v7", args, nargs, kwnames, error);
}

PyObject* fill_v6_times(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[2];
    PinnedBuffer out;
    if (!bind_buffer("fill_v6_times", kBufferAndTime, 2, 2, args, nargs, kwnames, slots, out, error)) return nullptr;
    return fill_times(6, slots, false, out, error);
}

PyObject* fill_v7_times(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[2];
    PinnedBuffer out;
    if (!bind_buffer("fill_v7_times", kBufferAndTime, 2, 2, args, nargs, kwnames, slots, out, error)) return nullptr;
    return fill_times(7, slots, false, out, error);
}

PyObject* fill_v6_at(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[4] = {};
    PinnedBuffer out;
    if (!bind_buffer("_fill_v6_at", kFillAt, 4, 3, args, nargs, kwnames, slots, out, error)) return nullptr;
    return fill_times(6, slots, true, out, error);
}

PyObject* fill_v7_at(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept {
    PyObject* slots[4] = {};
    PinnedBuffer out;
    if (!bind_buffer("_fill_v7_at", kFillAt, 4, 3, args, nargs, kwnames, slots, out, error)) return nullptr;
    return fill_times(7, slots, true, out, error);
}

PyObject* read_unix_millis(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           Error& error) noexcept {
    PyObject* slots[3];
    PinnedBuffer uuids;
    PinnedBuffer out;
    std::uint8_t version;
    if (!py::bind({"read_unix_millis", kReadTimes, 3, 3}, args, nargs, kwnames, slots, error) ||
        !pin_uuids(uuids, "uuids", slots[0], false, error) ||
        !pin_times(out, "out", slots[1], uuids.size() / 16, true, error) || !check_version(slots[2], &version, error)) {
        return nullptr;
    }
    const auto read = version == 6 ? exports.v6_unix_millis_in : exports.v7_unix_millis_in;
    const auto rows = static_cast<std::size_t>(uuids.size() / 16);
    unlocked([&] {
        for (std::size_t i = 0; i < rows; ++i)
            store_native64(out.data() + 8 * i, read(uuids.data() + 16 * i, kLayoutRfc));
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
        !check_version(slots[1], &version, error) || !py::to_layout(slots[2], &layout, error)) {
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
