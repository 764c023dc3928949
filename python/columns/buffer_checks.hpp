// The buffers of the column functions, held for the length of a call and checked before
// any byte is written.
#pragma once

#include <cstdint>

#include "native/errors.hpp"
#include "native/pinned_buffer.hpp"
#include "native/python.hpp"

namespace corvane::columns {

using py::PinnedBuffer;

// A C-contiguous buffer of whole UUIDs (16 bytes each), writable for the output of a fill.
// Its items must be plain numbers or bytes: random bytes written over object pointers,
// or any item with a meaning beyond its bits, would break whoever reads them next.
[[nodiscard]] bool pin_uuids(PinnedBuffer& buffer, const char* name, PyObject* obj, bool writable,
                             py::Error& error) noexcept;
// One time per row: a C-contiguous buffer of 64-bit integers, signed or unsigned, in native
// byte order, holding exactly `rows` items.
[[nodiscard]] bool pin_times(PinnedBuffer& buffer, const char* name, PyObject* obj, std::uint64_t rows, bool writable,
                             py::Error& error) noexcept;
// One byte per row, non-zero for a row that is valid.
[[nodiscard]] bool pin_flags(PinnedBuffer& buffer, const char* name, PyObject* obj, std::uint64_t rows,
                             py::Error& error) noexcept;

}  // namespace corvane::columns
