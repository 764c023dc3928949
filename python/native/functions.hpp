// The bodies of the module's functions, one declaration each, grouped by the file that
// defines them; module.cpp registers them.
#pragma once

#include "errors.hpp"
#include "python.hpp"

namespace corvane::py {

// generate_functions.cpp
PyObject* new_v4(PyObject* module, Error& error) noexcept;
// Takes (namespace, name), both required and both accepted by position or keyword. `name` must be
// str or bytes and `namespace` is read by read_uuid.
PyObject* new_v5(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;
// Takes one optional unix_millis, by position or keyword. A time the core rejects gives a
// ValueError naming the 60-bit v6 field.
PyObject* new_v6(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;
// Same binding as new_v6. A time the core rejects gives a ValueError naming the non-negative
// 48-bit rule.
PyObject* new_v7(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Error& error) noexcept;

// batch_functions.cpp
PyObject* new_v6_batch(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept;
// Minting::V6Batch and Minting::V7Batch carry these batch operations' random-source texts in
// generation_error. Only V7Batch turns CountTooLarge into a ValueError.
PyObject* new_v7_batch(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       Error& error) noexcept;
PyObject* fill_v6_bytes(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Error& error) noexcept;
PyObject* fill_v7_bytes(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Error& error) noexcept;

// inspect_functions.cpp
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
// Shaped like NoArgsBody, as new_v4 is, so it fits noargs_entry; every other body here fits
// fast_entry.
PyObject* native_version(PyObject* module, Error& error) noexcept;

// stdlib_objects.cpp
PyObject* bind_types(PyObject* module, Error& error) noexcept;

}  // namespace corvane::py
