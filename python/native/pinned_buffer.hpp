// A caller's buffer held through the buffer protocol for the length of a call. While it is
// held its exporter cannot resize or free it (another thread's resize fails with
// BufferError in that thread), so the core may write into it, even without the
// interpreter lock.
#pragma once

#include <cstdint>

#include "errors.hpp"
#include "python.hpp"

namespace corvane::py {

class PinnedBuffer {
public:
    PinnedBuffer() noexcept = default;
    PinnedBuffer(const PinnedBuffer&) = delete;
    PinnedBuffer& operator=(const PinnedBuffer&) = delete;
    ~PinnedBuffer() {
        if (held_) PyBuffer_Release(&view_);
    }

    // Holds obj's buffer as PyObject_GetBuffer gives it for `flags`; false with the
    // exporter's error.
    bool hold(PyObject* obj, int flags, Error& error) noexcept {
        held_ = PyObject_GetBuffer(obj, &view_, flags) == 0;
        if (!held_) error = Error::fetch();
        return held_;
    }

    const Py_buffer& view() const noexcept { return view_; }
    std::uint8_t* data() const noexcept { return static_cast<std::uint8_t*>(view_.buf); }
    std::uint64_t size() const noexcept { return static_cast<std::uint64_t>(view_.len); }

    bool overlaps(const PinnedBuffer& other) const noexcept {
        const auto a = reinterpret_cast<std::uintptr_t>(view_.buf);
        const auto b = reinterpret_cast<std::uintptr_t>(other.view_.buf);
        return view_.len > 0 && other.view_.len > 0 && a < b + static_cast<std::uintptr_t>(other.view_.len) &&
               b < a + static_cast<std::uintptr_t>(view_.len);
    }

private:
    Py_buffer view_{};
    bool held_ = false;
};

}  // namespace corvane::py
