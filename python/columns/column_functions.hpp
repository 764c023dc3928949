// The functions of corvane._columns: fills of any writable buffer, and fills with one
// time per row.
#pragma once

#include "native/errors.hpp"
#include "native/python.hpp"
#include "native_exports.hpp"

namespace corvane::columns {

// Finds the C exports in the loaded corvane._native file; the module calls it once
// before it offers any function.
[[nodiscard]] bool bind_native_exports(py::Error& error) noexcept;
// The exports bind_native_exports found.
const NativeExports& native_exports() noexcept;

PyObject* fill_v4(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  py::Error& error) noexcept;
PyObject* fill_v6(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  py::Error& error) noexcept;
PyObject* fill_v7(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  py::Error& error) noexcept;
PyObject* fill_v6_times(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        py::Error& error) noexcept;
PyObject* fill_v7_times(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        py::Error& error) noexcept;

// Helpers of corvane.arrow: the per-row fills with one flag per row (None: every row is
// valid). A row flagged 0 takes part in no rule about times, takes no counter value and
// is left zero.
PyObject* fill_v6_at(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     py::Error& error) noexcept;
PyObject* fill_v7_at(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     py::Error& error) noexcept;

// Helpers of corvane.arrow too: each row's embedded time into a buffer of 64-bit
// integers, and rows moved in place into `layout`'s byte order.
PyObject* read_unix_millis(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           py::Error& error) noexcept;
PyObject* reorder(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  py::Error& error) noexcept;

}  // namespace corvane::columns
