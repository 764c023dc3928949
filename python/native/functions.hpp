// Stable ABI 3.11: the oldest CPython we support, and the first whose limited API has
// PyType_GetName and PyType_GetQualName, which our error messages need.
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030B0000
#endif
#pragma once

#include "errors.hpp"
#include "python.hpp"

// Bodies of the module functions, entered through the wrappers of errors.hpp.
namespace corvane::py {

// generate.cpp
PyObject* new_v4(PyObject* module, Error& error) noexcept;
PyObject* new_v5(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;
PyObject* new_v6(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;
PyObject* new_v7(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;

// batch.cpp
PyObject* new_v6_batch(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept;
PyObject* new_v7_batch(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept;
PyObject* fill_v6_bytes(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Error& error) noexcept;
PyObject* fill_v7_bytes(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Error& error) noexcept;

// inspect.cpp
PyObject* v6_timestamp(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept;
PyObject* v7_timestamp(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept;
PyObject* v6_unix_millis(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         Error& error) noexcept;
PyObject* v7_unix_millis(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         Error& error) noexcept;
PyObject* v6_unix_millis_in(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept;
PyObject* v7_unix_millis_in(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept;
PyObject* version(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;
PyObject* variant(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;
PyObject* is_rfc(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;
PyObject* get_timestamp(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Error& error) noexcept;
PyObject* v6_to_sql_order(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Error& error) noexcept;
PyObject* v6_from_sql_order(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept;
PyObject* v7_to_sql_order(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Error& error) noexcept;
PyObject* v7_from_sql_order(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Error& error) noexcept;
PyObject* native_version(PyObject* module, Error& error) noexcept;

// bridge.cpp
PyObject* bind_types(PyObject* module, Error& error) noexcept;

}  // namespace corvane::py
