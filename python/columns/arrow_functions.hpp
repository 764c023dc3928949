// The helpers of corvane.arrow that run the column kernels over one Arrow array's buffers.
// Each takes the array as a tuple (validity, offsets, offset_width, fixed_width, data,
// offset, length, first_row): buffers or None, and the slice; first_row numbers the rows
// in messages. A view column has its views as offsets, offset_width 16 and a tuple of
// data buffers. Outputs are writable buffers that the call checks for size first.
#pragma once

#include "native/errors.hpp"
#include "native/python.hpp"

namespace corvane::columns {

#define CORVANE_ARROW_FUNCTION(name)                                                             \
    PyObject* name(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, \
                   py::Error& error) noexcept

// (column, offsets_out, data_out, width): canonical text with offsets of `width` bytes
// (4 or 8) or views (16).
CORVANE_ARROW_FUNCTION(arrow_to_text);
// (column, out, validity_out, nulls) -> null count: UUIDs from text.
CORVANE_ARROW_FUNCTION(arrow_from_text);
// (column, out, layout): one version byte a row.
CORVANE_ARROW_FUNCTION(arrow_versions);
// (column, out): one variant byte a row.
CORVANE_ARROW_FUNCTION(arrow_variants);
// (column, out_bits, version, layout).
CORVANE_ARROW_FUNCTION(arrow_rfc_flags);
// (column, out, validity_out, layout) -> null count: int64 Unix milliseconds.
CORVANE_ARROW_FUNCTION(arrow_unix_millis);
// (column, out, validity_out, to_layout, nulls) -> null count.
CORVANE_ARROW_FUNCTION(arrow_reorder);
// (column, out): SQL Server sort keys.
CORVANE_ARROW_FUNCTION(arrow_sql_server_keys);
// (column, out_bits, layout, start, end).
CORVANE_ARROW_FUNCTION(arrow_v7_in_range);
// (column, namespace, out): v5 values of a column of names.
CORVANE_ARROW_FUNCTION(arrow_v5);
// (data, views): views of the 16-byte values in `data`, as a binary_view column's.
CORVANE_ARROW_FUNCTION(arrow_uuid_views);
// (column, out_bits) -> null count.
CORVANE_ARROW_FUNCTION(arrow_validity);

#undef CORVANE_ARROW_FUNCTION

}  // namespace corvane::columns
