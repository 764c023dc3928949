// Argument binding of the keyword-taking functions and the integer conversions of their
// parameters, with the interpreter's own message texts.
#include "binder.hpp"

#include <cstring>
#include <string_view>
#include <utility>

#include "core/uuid_constants.hpp"

namespace corvane::py {

namespace {

// Every message below opens with the function's name and "()", as in "new_v5()".
Text& add_function(Text& message, const Signature& sig) { return message.add(sig.function).add("()"); }

Error too_many_positional(const Signature& sig, Py_ssize_t nargs) {
    Text message;
    add_function(message, sig).add(" takes ");
    // The "from … to" range appears only when some parameters are optional. For unix_millis
    // (required 0, count 1) with three arguments the message is "new_v6() takes from 0 to 1
    // positional arguments but 3 were given". For new_v5 (2 of 2) it is "new_v5() takes 2
    // positional arguments but 3 were given".
    if (sig.required < sig.count) message.add("from ").add_decimal(sig.required).add(" to ");
    message.add_decimal(sig.count)
        .add(" positional arguments but ")
        .add_decimal(static_cast<std::uint64_t>(nargs))
        .add(nargs == 1 ? " was given" : " were given");
    return Error::deferred(PyExc_TypeError, std::move(message));
}

Error unexpected_keyword(const Signature& sig, PyObject* keyword) {
    Text message;
    add_function(message, sig).add(" got an unexpected keyword argument '");
    // The keyword goes through str() with lossy UTF-8, so even a keyword that cannot be encoded as
    // UTF-8 gets a readable message.
    append_printable(message, keyword);
    message.add("'");
    return Error::deferred(PyExc_TypeError, std::move(message));
}

Error multiple_values(const Signature& sig, const char* name) {
    Text message;
    add_function(message, sig).add(" got multiple values for argument '").add(name).add("'");
    return Error::deferred(PyExc_TypeError, std::move(message));
}

Error missing_required(const Signature& sig, PyObject* const* slots) {
    // Sized by kMaxParams, so sig.required must not exceed it. Missing names are collected in
    // parameter order.
    const char* missing[kMaxParams];
    std::size_t k = 0;
    for (std::uint8_t i = 0; i < sig.required; ++i) {
        if (slots[i] == nullptr) missing[k++] = sig.names[i];
    }
    Text message;
    add_function(message, sig)
        .add(" missing ")
        .add_decimal(k)
        .add(" required positional ")
        .add(k == 1 ? "argument: " : "arguments: ");
    // Joins the names as the interpreter does. For one name: "'a'". For two: "'a' and 'b'". For
    // three, the i=1 step adds ", " and the i=2 step adds ", and ", giving "'a', 'b', and 'c'".
    for (std::size_t i = 0; i < k; ++i) {
        if (i > 0) {
            if (k > 2) message.add(",");
            message.add(i + 1 == k ? " and " : " ");
        }
        message.add("'").add(missing[i]).add("'");
    }
    return Error::deferred(PyExc_TypeError, std::move(message));
}

constexpr std::string_view kTooSmall = "number too small to fit in target type";
constexpr std::string_view kTooLarge = "number too large to fit in target type";

// The shared part of the 32- and 8-bit conversions: through a signed 64-bit integer, then
// the range. Not through a C long, which is 32 bits on Windows: a value from 2^31 on
// would fail there with the interpreter's own OverflowError. Outside the 64-bit range the
// error is the one a 64-bit C long gives, so that every platform raises the same.
bool to_bounded(const char* name, PyObject* obj, unsigned long long limit, unsigned long long* out,
                Error& error) noexcept {
    // On out-of-range input, PyLong_AsLongLongAndOverflow returns -1 and sets `overflow` without
    // raising. Raising here sends both directions of overflow through the same
    // -1-with-pending-error path as a TypeError from __index__, e.g. for a float.
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow != 0) PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
    if (value == -1 && PyErr_Occurred() != nullptr) {
        error = argument_error(name, Error::fetch());
        return false;
    }
    // Range errors are deferred OverflowErrors that bypass argument_error, so they carry no
    // parameter name. With limit 2^32: -1 gives kTooSmall, 4294967295 passes, and 4294967296 gives
    // kTooLarge.
    if (value < 0) {
        error = Error::deferred(PyExc_OverflowError, kTooSmall);
        return false;
    }
    if (static_cast<unsigned long long>(value) >= limit) {
        error = Error::deferred(PyExc_OverflowError, kTooLarge);
        return false;
    }
    *out = static_cast<unsigned long long>(value);
    return true;
}

}  // namespace

bool bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** slots,
          Error& error) noexcept {
    // Under the vectorcall layout, args holds the positional values first and then one value per
    // keyword name. Slots past nargs start null, so a null slot later means "not supplied".
    for (std::uint8_t i = 0; i < sig.count; ++i) slots[i] = i < nargs ? args[i] : nullptr;
    if (nargs > sig.count) {
        error = too_many_positional(sig, nargs);
        return false;
    }

    // The k-th keyword name's value sits at args[nargs + k]. A null kwnames means no keywords were
    // passed.
    Py_ssize_t nkw = kwnames != nullptr ? PyTuple_Size(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* keyword = PyTuple_GetItem(kwnames, k);
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(keyword, &size);
        // A keyword with no UTF-8 form can match no parameter name, so its encoding error is
        // cleared and it is reported as unexpected.
        if (text == nullptr) {
            PyErr_Clear();
            error = unexpected_keyword(sig, keyword);
            return false;
        }
        std::uint8_t match = 0;
        // Comparing lengths first makes the match exact, so a keyword that is only a prefix of a
        // name, such as "nam", does not match "name".
        while (match < sig.count && !(std::strlen(sig.names[match]) == static_cast<std::size_t>(size) &&
                                      std::memcmp(sig.names[match], text, static_cast<std::size_t>(size)) == 0)) {
            ++match;
        }
        if (match == sig.count) {
            error = unexpected_keyword(sig, keyword);
            return false;
        }
        // A slot already filled by position or by an earlier keyword is an error. For example,
        // new_v5(u, b"x", namespace=u) gives "new_v5() got multiple values for argument
        // 'namespace'".
        if (slots[match] != nullptr) {
            error = multiple_values(sig, sig.names[match]);
            return false;
        }
        slots[match] = args[nargs + k];
    }

    // Positional arguments fill slots 0..nargs-1, so only later required slots can be empty.
    // missing_required rescans all of them to name every gap. new_v5() gives "new_v5() missing 2
    // required positional arguments: 'namespace' and 'name'".
    if (nargs < sig.required) {
        for (std::uint8_t i = static_cast<std::uint8_t>(nargs); i < sig.required; ++i) {
            if (slots[i] == nullptr) {
                error = missing_required(sig, slots);
                return false;
            }
        }
    }
    return true;
}

bool to_u64(const char* name, PyObject* obj, std::uint64_t* out, Error& error) noexcept {
    unsigned long long value;
    // PyLong_AsUnsignedLongLong accepts only int objects and does not call __index__. Other types
    // go through PyNumber_Index first, whose TypeError (for example, for a float) is renamed under
    // `name`.
    if (PyType_GetFlags(Py_TYPE(obj)) & Py_TPFLAGS_LONG_SUBCLASS) {
        value = PyLong_AsUnsignedLongLong(obj);
    } else {
        PyObject* index = PyNumber_Index(obj);
        if (index == nullptr) {
            error = argument_error(name, Error::fetch());
            return false;
        }
        value = PyLong_AsUnsignedLongLong(index);
        // PyNumber_Index returns a new reference, released once its value is read.
        Py_DECREF(index);
    }
    // The value 2^64-1 is valid, so -1 cast to unsigned means failure only when an exception is
    // pending. Negatives and values of 2^64 and above raise OverflowError, which argument_error
    // passes unchanged.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
        error = argument_error(name, Error::fetch());
        return false;
    }
    *out = value;
    return true;
}

bool to_u32(const char* name, PyObject* obj, std::uint32_t* out, Error& error) noexcept {
    unsigned long long value;
    if (!to_bounded(name, obj, 1ULL << 32, &value, error)) return false;
    *out = static_cast<std::uint32_t>(value);
    return true;
}

bool to_u8(const char* name, PyObject* obj, std::uint8_t* out, Error& error) noexcept {
    unsigned long long value;
    if (!to_bounded(name, obj, 256, &value, error)) return false;
    *out = static_cast<std::uint8_t>(value);
    return true;
}

bool to_layout(PyObject* obj, std::uint32_t* out, Error& error) noexcept {
    if (!to_u32("layout", obj, out, error)) return false;
    // Values outside 32 bits have already failed in to_u32 with OverflowError. An in-range unknown
    // code, such as 7, gets a ValueError ending in "not 7".
    if (*out == kLayoutRfc || *out == kLayoutSql) return true;
    Text message;
    message.add("layout must be 1 (RFC 9562) or 2 (SQL Server), not ").add_decimal(*out);
    error = Error::deferred(PyExc_ValueError, std::move(message));
    return false;
}

}  // namespace corvane::py
