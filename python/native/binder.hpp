// Argument binding: positional and keyword arguments to parameter slots, and the
// unsigned integer conversions every numeric parameter goes through.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "errors.hpp"
#include "python.hpp"

namespace corvane::py {

// The parameters of one keyword-taking function. Every parameter may be passed by
// position or by name; the first `required` are required.
struct Signature {
    const char* function;
    const char* const* names;
    std::uint8_t count;
    std::uint8_t required;
};

// The most parameters a signature has: the column fills of a time per row take four.
inline constexpr std::uint8_t kMaxParams = 4;

// Binds a METH_FASTCALL | METH_KEYWORDS call to sig's parameters. slots[i] receives a
// borrowed reference, or null when the argument was not supplied. Failures are TypeErrors.
[[nodiscard]] bool bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        PyObject** slots, Error& error) noexcept;

// Integer conversions of parameters. On failure they apply the argument-error rule for
// `name`: an exact TypeError is reported under the parameter's name, range errors pass.
[[nodiscard]] bool to_u64(const char* name, PyObject* obj, std::uint64_t* out, Error& error) noexcept;
[[nodiscard]] bool to_u32(const char* name, PyObject* obj, std::uint32_t* out, Error& error) noexcept;
[[nodiscard]] bool to_u8(const char* name, PyObject* obj, std::uint8_t* out, Error& error) noexcept;
// A `layout` argument: converted as to_u32 does, then a ValueError for any code but 1 and 2.
[[nodiscard]] bool to_layout(PyObject* obj, std::uint32_t* out, Error& error) noexcept;

}  // namespace corvane::py
