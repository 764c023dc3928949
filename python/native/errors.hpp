// How a failure travels from a function body to the interpreter, and the two entry
// wrappers the interpreter calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "python.hpp"
#include "message_text.hpp"

namespace corvane::py {

// A failure on its way from a function body to the caller. It is either an exception
// taken from the interpreter, or a (type, text) pair turned into an exception only when
// raised, or an internal failure: a condition correct operation never meets, raised as
// the module's own BaseException subclass.
class [[nodiscard]] Error {
public:
    Error() noexcept = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    Error(Error&& other) noexcept;
    Error& operator=(Error&& other) noexcept;
    ~Error();

    // The exception pending in the interpreter; SystemError when a call reported failure
    // without setting one.
    static Error fetch() noexcept;
    // A deferred exception of a builtin type with a fixed or built text.
    static Error deferred(PyObject* type, std::string_view fixed) noexcept;
    static Error deferred(PyObject* type, Text text) noexcept;
    static Error internal(std::string_view fixed) noexcept;
    static Error internal(Text text) noexcept;
    // A CPython call that should have created an object returned null: its exception is
    // printed (and so cleared) and an internal failure takes its place.
    static Error api_failure() noexcept;

    bool failed() const noexcept { return kind_ != Kind::None; }
    // The exception type this error will raise; null for an internal failure.
    PyObject* type() const noexcept;

    // Sets the interpreter's error indicator. Never returns if even that is impossible.
    void raise() && noexcept;

private:
    friend Error argument_error(const char* name, Error failure) noexcept;

    enum class Kind : std::uint8_t { None, Fetched, Deferred, Internal };

    void reset() noexcept;

    Kind kind_ = Kind::None;
    // Fetched: the normalised exception. Deferred: type_ only (a borrowed builtin type).
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
    // Deferred and Internal: the message, fixed or built.
    std::string_view fixed_;
    Text text_;
};

// The rule for a parameter's conversion failure: an exact TypeError is replaced by
// "argument '<name>': <text>" carrying the failure's own cause; anything else passes.
Error argument_error(const char* name, Error failure) noexcept;

// str(obj) as UTF-8 with unpaired surrogates shown as replacement characters. If str()
// fails, the failure goes to sys.unraisablehook and "<unprintable T object>" is used.
void append_printable(Text& out, PyObject* obj) noexcept;

// The qualified name of obj's type, "<failed to extract type name>" if it cannot be had.
void append_type_qualname(Text& out, PyObject* obj) noexcept;

// "'<type>' object cannot be cast as '<target>'".
Error cast_error(PyObject* obj, const char* target) noexcept;

// The extension these files are linked into, "corvane._native" or "corvane._columns":
// each defines it, and names its internal-failure type and fatal notices after it.
extern const std::string_view kExtensionName;

// Ends the process with a one-line notice on standard error.
[[noreturn]] void fatal(std::string_view what) noexcept;

// The internal-failure exception type, created on first need (null on failure, with the
// interpreter's exception pending).
PyObject* internal_failure_type() noexcept;

// Function bodies: a new reference, or null with `error` filled.
using FastBody = PyObject* (*)(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                               Error& error);
using NoArgsBody = PyObject* (*)(PyObject* module, Error& error);

PyObject* finish(PyObject* result, Error& error) noexcept;

// The two entry wrappers the interpreter calls: METH_FASTCALL | METH_KEYWORDS and METH_NOARGS.
template <FastBody body>
PyObject* fast_entry(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    Error error;
    return finish(body(module, args, nargs, kwnames, error), error);
}

template <NoArgsBody body>
PyObject* noargs_entry(PyObject* module, PyObject*) noexcept {
    Error error;
    return finish(body(module, error), error);
}

}  // namespace corvane::py
