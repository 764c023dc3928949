// Caller buffers held through the buffer protocol for the length of a call: while held,
// the exporter cannot resize or free them, so the work may run without the interpreter
// lock.
#pragma once

#include <cstdint>

#include "native/errors.hpp"
#include "native/python.hpp"

namespace corvane::columns {

class PinnedBuffer {
public:
    PinnedBuffer() noexcept = default;
    PinnedBuffer(const PinnedBuffer&) = delete;
    PinnedBuffer& operator=(const PinnedBuffer&) = delete;
    ~PinnedBuffer() {
        if (held_) PyBuffer_Release(&view_);
    }

    // A C-contiguous buffer of whole UUIDs (16 bytes each), writable for the output of a fill.
    [[nodiscard]] bool pin_uuids(const char* name, PyObject* obj, bool writable, py::Error& error) noexcept;
    // One time per row: a C-contiguous buffer of 64-bit integers, signed or unsigned,
    // in native byte order, holding exactly `rows` items.
    [[nodiscard]] bool pin_times(const char* name, PyObject* obj, std::uint64_t rows, bool writable,
                                 py::Error& error) noexcept;

    std::uint8_t* data() const noexcept { return static_cast<std::uint8_t*>(view_.buf); }
    std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(view_.len); }
    bool overlaps(const PinnedBuffer& other) const noexcept;

private:
    bool pin(const char* name, PyObject* obj, bool writable, py::Error& error) noexcept;

    Py_buffer view_{};
    bool held_ = false;
};

}  // namespace corvane::columns
