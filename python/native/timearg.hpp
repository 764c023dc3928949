// The unix_millis argument: given, or the wall clock's time when absent or None.
#pragma once

#include <cstdint>

#include "errors.hpp"
#include "python.hpp"

namespace corvane::py {

// The unix_millis argument: absent or None means "read the clock later".
struct TimeArg {
    bool given = false;
    std::uint64_t millis = 0;
};

[[nodiscard]] bool read_time_arg(PyObject* slot, TimeArg* time, Error& error) noexcept;
// The given time, or the wall clock when none was given. A clock that cannot be read is
// an internal failure.
[[nodiscard]] bool resolve_time(TimeArg* time, Error& error) noexcept;

}  // namespace corvane::py
