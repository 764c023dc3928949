// Errors on their way to the caller: fetching, deferring and raising them, the
// argument-error rule, the internal-failure type and the entry wrappers' last step.
#include "errors.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "once.hpp"

namespace corvane::py {

namespace {

// Used as a SystemError text whenever a call reports failure but the interpreter holds no
// exception.
constexpr std::string_view kNoException = "attempted to fetch exception but none was set";

// Holds the internal-failure type. It is read only through internal_failure_type.
OnceCell internal_failure_cell;

void append_utf8_lossy(Text& out, PyObject* str) noexcept {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size)) {
        out.add({utf8, static_cast<std::size_t>(size)});
        return;
    }
    // Only unpaired surrogates stop UTF-8: keep their bytes, then let the decoder turn
    // every byte it cannot read into U+FFFD.
    PyErr_Clear();
    // Encoding with "surrogatepass" keeps lone surrogates as bytes. Decoding those bytes with
    // "replace" then yields replacement characters, so text around a bad character survives.
    PyObject* raw = PyUnicode_AsEncodedString(str, "utf-8", "surrogatepass");
    PyObject* fixed = raw ? PyUnicode_DecodeUTF8(PyBytes_AsString(raw), PyBytes_Size(raw), "replace") : nullptr;
    const char* utf8 = fixed ? PyUnicode_AsUTF8AndSize(fixed, &size) : nullptr;
    if (utf8 != nullptr) {
        out.add({utf8, static_cast<std::size_t>(size)});
    } else {
        PyErr_Clear();
        // If even the repair fails, this fixed marker stands for the whole text.
        out.add("\xEF\xBF\xBD");
    }
    // Both may be null after a failed step; Py_XDECREF accepts null.
    Py_XDECREF(fixed);
    Py_XDECREF(raw);
}

PyObject* make_internal_failure_type() noexcept {
    Text name;
    name.add(kExtensionName).add(".InternalFailure");
    Text doc;
    doc.add("Signals an internal failure of ")
        .add(kExtensionName)
        .add(
            ": a condition that correct operation\n"
            "never meets. Like SystemExit it derives from BaseException, not Exception, so that\n"
            "ordinary handlers let it pass and it typically ends the interpreter.");
    // PyErr_NoMemory sets MemoryError and returns null. That null reaches raise, which then ends
    // the process through fatal.
    if (!name.ok() || !doc.ok()) return PyErr_NoMemory();
    return PyErr_NewExceptionWithDoc(name.data(), doc.data(), PyExc_BaseException, nullptr);
}

}  // namespace

// The source is left at Kind::None with null pointers, so its destructor releases nothing and the
// owned references move with the object.
Error::Error(Error&& other) noexcept
    : kind_(std::exchange(other.kind_, Kind::None)),
      type_(std::exchange(other.type_, nullptr)),
      value_(std::exchange(other.value_, nullptr)),
      traceback_(std::exchange(other.traceback_, nullptr)),
      fixed_(std::exchange(other.fixed_, {})),
      text_(std::move(other.text_)) {}

// The self-move check matters because reset would otherwise release the very references about to
// be taken.
Error& Error::operator=(Error&& other) noexcept {
    if (this != &other) {
        reset();
        kind_ = std::exchange(other.kind_, Kind::None);
        type_ = std::exchange(other.type_, nullptr);
        value_ = std::exchange(other.value_, nullptr);
        traceback_ = std::exchange(other.traceback_, nullptr);
        fixed_ = std::exchange(other.fixed_, {});
        text_ = std::move(other.text_);
    }
    return *this;
}

Error::~Error() { reset(); }

// Only a Fetched error owns references. A Deferred type_ is a borrowed builtin type and must not
// be released.
void Error::reset() noexcept {
    if (kind_ == Kind::Fetched) {
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        Py_XDECREF(traceback_);
    }
    kind_ = Kind::None;
    type_ = value_ = traceback_ = nullptr;
    fixed_ = {};
    text_ = Text{};
}

Error Error::fetch() noexcept {
    Error error;
    // PyErr_Fetch clears the interpreter's error indicator and hands over owned references.
    PyErr_Fetch(&error.type_, &error.value_, &error.traceback_);
    if (error.type_ == nullptr) {
        Py_XDECREF(error.value_);
        Py_XDECREF(error.traceback_);
        error.value_ = error.traceback_ = nullptr;
        return deferred(PyExc_SystemError, kNoException);
    }
    // Normalisation makes value_ an exception instance, which argument_error needs for str() and
    // PyException_GetCause.
    PyErr_NormalizeException(&error.type_, &error.value_, &error.traceback_);
    error.kind_ = Kind::Fetched;
    return error;
}

Error Error::deferred(PyObject* type, std::string_view fixed) noexcept {
    Error error;
    error.kind_ = Kind::Deferred;
    error.type_ = type;
    error.fixed_ = fixed;
    return error;
}

Error Error::deferred(PyObject* type, Text text) noexcept {
    // A Text whose allocation failed becomes an internal failure, not a message with parts
    // missing.
    if (!text.ok()) return internal("out of memory while formatting an error message");
    Error error;
    error.kind_ = Kind::Deferred;
    error.type_ = type;
    error.text_ = std::move(text);
    return error;
}

Error Error::internal(std::string_view fixed) noexcept {
    Error error;
    error.kind_ = Kind::Internal;
    error.fixed_ = fixed;
    return error;
}

Error Error::internal(Text text) noexcept {
    if (!text.ok()) return internal("out of memory while formatting an error message");
    Error error;
    error.kind_ = Kind::Internal;
    error.text_ = std::move(text);
    return error;
}

Error Error::api_failure() noexcept {
    if (PyErr_Occurred() == nullptr) return deferred(PyExc_SystemError, kNoException);
    // PyErr_Print writes the pending exception to standard error and clears it, so none is left
    // pending when the internal failure is later raised.
    PyErr_Print();
    return internal("Python API call failed");
}

// Internal and None report null, so argument_error passes them through unchanged.
PyObject* Error::type() const noexcept { return kind_ == Kind::Fetched || kind_ == Kind::Deferred ? type_ : nullptr; }

void Error::raise() && noexcept {
    switch (kind_) {
        case Kind::None:
            // A body returned null without saying why: a broken invariant of the module.
            *this = internal("a module function failed without reporting an error");
            std::move(*this).raise();
            return;
        case Kind::Fetched:
            // PyErr_Restore steals all three references, so the fields are only cleared here,
            // never released.
            PyErr_Restore(type_, value_, traceback_);
            kind_ = Kind::None;
            type_ = value_ = traceback_ = nullptr;
            return;
        case Kind::Deferred:
        case Kind::Internal: {
            // A fixed_ view with null data means the message lives in text_.
            std::string_view message = fixed_.data() != nullptr ? fixed_ : text_.view();
            PyObject* type = kind_ == Kind::Deferred ? type_ : internal_failure_type();
            if (type == nullptr) fatal("could not create the internal-failure exception type");
            PyObject* str = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
            if (str == nullptr) fatal("could not create the message of an exception being raised");
            PyErr_SetObject(type, str);
            Py_DECREF(str);
            // reset frees the message buffer. The type itself, borrowed or held by the cell, is
            // not released.
            reset();
            return;
        }
    }
}

Error argument_error(const char* name, Error failure) noexcept {
    // The comparison is by identity, so only an exact TypeError is renamed; subclasses and other
    // errors pass through unchanged. For example, to_u32("count", 1.5) gives "argument 'count':
    // 'float' object cannot be interpreted as an integer".
    if (failure.type() != PyExc_TypeError) return failure;

    Text message;
    message.add("argument '").add(name).add("': ");
    PyObject* cause = nullptr;
    if (failure.kind_ == Error::Kind::Fetched) {
        append_printable(message, failure.value_);
        cause = PyException_GetCause(failure.value_);
    } else {
        message.add(failure.fixed_.data() != nullptr ? failure.fixed_ : failure.text_.view());
    }
    if (!message.ok()) {
        Py_XDECREF(cause);
        return Error::internal("out of memory while formatting an error message");
    }
    // The failing exception is dropped here, before the new one is set, so that it
    // becomes neither the cause nor the context of its replacement.
    failure = Error{};

    PyObject* str = PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
    if (str == nullptr) {
        Py_XDECREF(cause);
        return Error::api_failure();
    }
    PyErr_SetObject(PyExc_TypeError, str);
    Py_DECREF(str);
    // Setting the exception and fetching it back gives a normalised Fetched error whose value can
    // take the original cause. If the fetch comes back otherwise, the cause is released instead.
    Error replaced = Error::fetch();
    if (replaced.kind_ == Error::Kind::Fetched) {
        PyException_SetCause(replaced.value_, cause);  // steals cause; null means none
    } else {
        Py_XDECREF(cause);
    }
    return replaced;
}

void append_printable(Text& out, PyObject* obj) noexcept {
    if (PyObject* str = PyObject_Str(obj)) {
        append_utf8_lossy(out, str);
        Py_DECREF(str);
        return;
    }
    // PyErr_WriteUnraisable reports the str() failure and clears it, so message building can go
    // on.
    PyErr_WriteUnraisable(obj);
    PyObject* type_name = PyType_GetName(Py_TYPE(obj));
    Py_ssize_t size = 0;
    const char* utf8 = type_name ? PyUnicode_AsUTF8AndSize(type_name, &size) : nullptr;
    if (utf8 != nullptr) {
        out.add("<unprintable ").add({utf8, static_cast<std::size_t>(size)}).add(" object>");
    } else {
        // When even the type name cannot be had, its error is cleared and a generic marker is
        // used.
        PyErr_Clear();
        out.add("<unprintable object>");
    }
    Py_XDECREF(type_name);
}

void append_type_qualname(Text& out, PyObject* obj) noexcept {
    PyObject* qualname = PyType_GetQualName(Py_TYPE(obj));
    Py_ssize_t size = 0;
    const char* utf8 = qualname ? PyUnicode_AsUTF8AndSize(qualname, &size) : nullptr;
    if (utf8 != nullptr) {
        out.add({utf8, static_cast<std::size_t>(size)});
    } else {
        PyErr_Clear();
        out.add("<failed to extract type name>");
    }
    Py_XDECREF(qualname);
}

// For example, cast_error(3, "UUID") gives "'int' object cannot be cast as 'UUID'".
Error cast_error(PyObject* obj, const char* target) noexcept {
    Text message;
    message.add("'");
    append_type_qualname(message, obj);
    message.add("' object cannot be cast as '").add(target).add("'");
    return Error::deferred(PyExc_TypeError, std::move(message));
}

void fatal(std::string_view what) noexcept {
    std::fprintf(stderr, "%.*s: fatal internal failure: %.*s\n", static_cast<int>(kExtensionName.size()),
                 kExtensionName.data(), static_cast<int>(what.size()), what.data());
    // abort does not flush stdio streams, so the notice is flushed first.
    std::fflush(stderr);
    std::abort();
}

// A null result leaves the creation error pending; raise treats that null as fatal.
PyObject* internal_failure_type() noexcept { return internal_failure_cell.get_or_init(make_internal_failure_type); }

// `error` is consulted only when the body returned null. An empty error then becomes the internal
// failure in raise.
PyObject* finish(PyObject* result, Error& error) noexcept {
    if (result != nullptr) return result;
    std::move(error).raise();
    return nullptr;
}

}  // namespace corvane::py
