// Running the bulk work of a column function without the interpreter lock: its buffers
// stay pinned for the call, and the core takes no locks.
#pragma once

#include "native/python.hpp"

namespace corvane::columns {

// Runs f() without the interpreter lock and returns what it returns.
template <class F>
auto unlocked(F f) noexcept {
    PyThreadState* state = PyEval_SaveThread();
    auto result = f();
    PyEval_RestoreThread(state);
    return result;
}

}  // namespace corvane::columns
