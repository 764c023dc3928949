// The standard-library objects the module hands out and reads: the bound-type cache that
// _bind() fills, uuid.UUID made without its constructor and read through its int, UTC
// datetimes from their 10-byte state, and the interned attribute names.
#include "stdlib_objects.hpp"

#include <atomic>

#include "once.hpp"

namespace corvane::py {

namespace {

constexpr std::string_view kUnbound = "corvane._native used before _bind";
constexpr std::string_view kYearCeiling = "embedded timestamp is past datetime's year-9999 ceiling";

// The arrays are indexed by a Name's numeric value, so kNameTexts must list the texts in that
// order.
OnceCell name_cells[4];
constexpr const char* kNameTexts[4] = {"int", "is_safe", "__all__", "__name__"};

// The bound-type cache: filled by _bind() under the interpreter lock, each slot at most
// once, read without a lock.
enum Slot { UuidType, SafeUnknown, DatetimeType, UtcZone, ShiftCount, kSlots };
std::atomic<PyObject*> bound[kSlots];

PyObject* bound_object(Slot slot) noexcept { return bound[slot].load(std::memory_order_acquire); }

// Keeps the first object offered to a slot; later offers are released.
void offer(Slot slot, PyObject* obj) noexcept {
    PyObject* expected = nullptr;
    // Losing the exchange means an earlier _bind filled the slot, so calling _bind again leaves
    // every slot unchanged.
    if (!bound[slot].compare_exchange_strong(expected, obj, std::memory_order_acq_rel)) Py_DECREF(obj);
}

// getattr(getattr(module, outer), inner) as a new reference.
PyObject* nested_attr(PyObject* module, const char* outer, const char* inner) noexcept {
    PyObject* holder = PyObject_GetAttrString(module, outer);
    if (holder == nullptr) return nullptr;
    PyObject* value = PyObject_GetAttrString(holder, inner);
    Py_DECREF(holder);
    return value;
}

// Imports `module_name`, caches its attribute `type_name` and the attribute `inner` of
// its attribute `outer`, in that order; the first failure is the error.
bool bind_from(const char* module_name, const char* type_name, Slot type_slot, const char* outer, const char* inner,
               Slot inner_slot, Error& error) noexcept {
    PyObject* module = PyImport_ImportModule(module_name);
    if (module == nullptr) {
        error = Error::fetch();
        return false;
    }
    bool ok = false;
    if (PyObject* type = PyObject_GetAttrString(module, type_name)) {
        // The type is cached before the nested lookup, so a failure there still leaves this slot
        // filled.
        offer(type_slot, type);
        if (PyObject* value = nested_attr(module, outer, inner)) {
            offer(inner_slot, value);
            ok = true;
        }
    }
    if (!ok) error = Error::fetch();
    Py_DECREF(module);
    return ok;
}

constexpr char kHexDigits[] = "0123456789abcdef";

Error unbound() noexcept { return Error::deferred(PyExc_RuntimeError, kUnbound); }

// The 10-byte state datetime pickles itself as (the type restores from it directly), for
// Unix milliseconds; false when the year is past 9999.
bool datetime_state(std::uint64_t ms, char state[10]) noexcept {
    // Civil date from a day count, with March-based years in 400-year eras.
    const std::uint64_t days = ms / 86'400'000;
    // Worked example, ms = 0: z is 719,468, era 4, doe 135,080, yoe 369, doy 306 and mp 10. That
    // gives day 1, month 1 (doy is not below 306) and year 1600 + 369 + 1 = 1970, so the date is
    // 1970-01-01.
    const std::uint64_t z = days + 719'468;
    const std::uint64_t era = z / 146'097;
    const std::uint64_t doe = z % 146'097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint64_t month = doy < 306 ? mp + 3 : mp - 9;
    const std::uint64_t year = era * 400 + yoe + (month <= 2 ? 1 : 0);
    // Only an upper bound is checked: ms is unsigned, so dates before 1970 cannot arise.
    if (year > 9999) return false;
    const std::uint64_t sod = (ms / 1000) % 86'400;
    const std::uint64_t micro = (ms % 1000) * 1000;
    // The year takes two big-endian bytes, then come month, day, hour, minute and second, then
    // microseconds in three big-endian bytes. For example, 123 ms is 123,000 µs, stored as 0x01,
    // 0xE0, 0x78.
    const std::uint64_t fields[10] = {
        year >> 8,   year & 0xFF,       month,        day, sod / 3600, sod % 3600 / 60, sod % 60,
        micro >> 16, micro >> 8 & 0xFF, micro & 0xFF,
    };
    for (int i = 0; i < 10; ++i) state[i] = static_cast<char>(fields[i]);
    return true;
}

}  // namespace

PyObject* interned(Name name, Error& error) noexcept {
    auto index = static_cast<std::size_t>(name);
    // The first call for each name interns it. A failure leaves the cell empty for the next call
    // to retry.
    PyObject* str = name_cells[index].get_or_init([index] { return PyUnicode_InternFromString(kNameTexts[index]); });
    if (str == nullptr) error = Error::api_failure();
    return str;
}

PyObject* bind_types(PyObject*, Error& error) noexcept {
    if (!bind_from("uuid", "UUID", UuidType, "SafeUUID", "unknown", SafeUnknown, error) ||
        !bind_from("datetime", "datetime", DatetimeType, "timezone", "utc", UtcZone, error))
        return nullptr;
    // Cached for read_uuid, which shifts a UUID's int right by 64 to get its high half.
    PyObject* shift = PyLong_FromLong(64);
    if (shift == nullptr) {
        error = Error::fetch();
        return nullptr;
    }
    offer(ShiftCount, shift);
    Py_RETURN_NONE;
}

PyObject* make_uuid(const std::uint8_t* bytes, Error& error) noexcept {
    PyObject* type = bound_object(UuidType);
    PyObject* unknown = nullptr;
    PyObject* name_int = nullptr;
    PyObject* name_is_safe = nullptr;
    PyObject* value = nullptr;
    PyObject* uuid = nullptr;
    char hex[33];
    if (type == nullptr) {
        error = unbound();
        goto done;
    }
    for (int i = 0; i < 16; ++i) {
        // Each byte becomes two lowercase hex digits, high nibble first. The 32-digit string
        // parsed in base 16 is therefore the same 128-bit int; bytes 0x0F, 0xA0 start it with
        // 0fa0.
        hex[2 * i] = kHexDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    hex[32] = '\0';
    value = PyLong_FromString(hex, nullptr, 16);
    if (value == nullptr) {
        error = Error::fetch();
        goto done;
    }
    unknown = bound_object(SafeUnknown);
    if (unknown == nullptr) {
        error = unbound();
        goto done;
    }
    name_int = interned(Name::Int, error);
    name_is_safe = name_int != nullptr ? interned(Name::IsSafe, error) : nullptr;
    if (name_is_safe == nullptr) goto done;
    // A bare instance: neither __new__ nor __init__ runs. UUID refuses assignment in
    // __setattr__, so the slots are written through the generic setter.
    uuid = PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0);
    if (uuid == nullptr) {
        error = Error::fetch();
        goto done;
    }
    // value is dropped at done. unknown is borrowed from the cache and is not dropped. A failed
    // assignment discards the half-built instance.
    if (PyObject_GenericSetAttr(uuid, name_int, value) < 0 ||
        PyObject_GenericSetAttr(uuid, name_is_safe, unknown) < 0) {
        error = Error::fetch();
        Py_CLEAR(uuid);
    }
done:
    Py_XDECREF(value);
    return uuid;
}

bool read_uuid(PyObject* obj, std::uint8_t* bytes, Error& error) noexcept {
    PyObject* name_int = interned(Name::Int, error);
    if (name_int == nullptr) return false;
    // Any object with an int attribute is accepted. Only a missing attribute becomes the TypeError
    // below; other lookup errors pass through.
    PyObject* value = PyObject_GetAttr(obj, name_int);
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            error = Error::fetch();
            return false;
        }
        PyErr_Clear();
        Text message;
        message.add("expected a uuid.UUID, not ");
        PyObject* type_name = PyType_GetName(Py_TYPE(obj));
        if (type_name != nullptr) {
            append_printable(message, type_name);
            Py_DECREF(type_name);
        } else {
            PyErr_Clear();
            message.add("?");
        }
        error = Error::deferred(PyExc_TypeError, std::move(message));
        return false;
    }

    // The mask form keeps the low 64 bits of any int, negative ones included, so it raises only
    // for a value that cannot be read as an int.
    unsigned long long low = PyLong_AsUnsignedLongLongMask(value);
    if (low == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
        Py_DECREF(value);
        error = Error::fetch();
        return false;
    }
    PyObject* shift = bound_object(ShiftCount);
    if (shift == nullptr) {
        Py_DECREF(value);
        error = unbound();
        return false;
    }
    PyObject* shifted = PyNumber_Rshift(value, shift);
    Py_DECREF(value);
    if (shifted == nullptr) {
        error = Error::fetch();
        return false;
    }
    // Unmasked, the high half must fit 64 bits, so an int of 2**128 or more, or a negative one,
    // fails here with OverflowError.
    unsigned long long high = PyLong_AsUnsignedLongLong(shifted);
    Py_DECREF(shifted);
    if (high == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
        error = Error::fetch();
        return false;
    }
    // bytes[0] is the top byte of high and bytes[15] the bottom byte of low.
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    return true;
}

PyObject* make_utc_datetime(std::uint64_t ms, Error& error) noexcept {
    char state[10];
    PyObject* type = nullptr;
    PyObject* utc = nullptr;
    PyObject* state_bytes = nullptr;
    PyObject* args = nullptr;
    PyObject* result = nullptr;
    // The year check runs first, so a date past 9999 raises OverflowError even before _bind has
    // run.
    if (!datetime_state(ms, state)) {
        error = Error::deferred(PyExc_OverflowError, kYearCeiling);
        goto done;
    }
    type = bound_object(DatetimeType);
    if (type == nullptr) {
        error = unbound();
        goto done;
    }
    state_bytes = PyBytes_FromStringAndSize(state, sizeof state);
    if (state_bytes == nullptr) {
        error = Error::api_failure();
        goto done;
    }
    utc = bound_object(UtcZone);
    if (utc == nullptr) {
        error = unbound();
        goto done;
    }
    args = PyTuple_Pack(2, state_bytes, utc);
    if (args == nullptr) {
        error = Error::api_failure();
        goto done;
    }
    result = PyObject_Call(type, args, nullptr);
    if (result == nullptr) error = Error::fetch();
done:
    Py_XDECREF(args);
    Py_XDECREF(state_bytes);
    return result;
}

}  // namespace corvane::py
