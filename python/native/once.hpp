// The once-guarded cell behind every process-wide object of the module.
#pragma once

#include <pthread.h>

#include <atomic>

#include "python.hpp"

namespace corvane::py {

// A process-wide object created once, on first need, and kept until the process ends.
//
// Creation runs with the interpreter lock held. A thread that finds the cell empty lets
// go of the lock before it waits at the guard, because the thread that is creating the
// object may need the lock to finish; it takes the lock back before it looks again. A
// failed creation leaves the cell empty, so the next caller tries again.
class OnceCell {
public:
    PyObject* get() const noexcept { return cell_.load(std::memory_order_acquire); }

    // make() returns a new reference, or null with the failure recorded by the caller.
    template <class Make>
    PyObject* get_or_init(Make&& make) noexcept {
        if (PyObject* ready = get()) return ready;
        PyThreadState* state = PyEval_SaveThread();
        pthread_mutex_lock(&mutex_);
        PyEval_RestoreThread(state);
        PyObject* value = get();
        if (value == nullptr) {
            value = make();
            if (value != nullptr) cell_.store(value, std::memory_order_release);
        }
        pthread_mutex_unlock(&mutex_);
        return value;
    }

private:
    std::atomic<PyObject*> cell_{nullptr};
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace corvane::py
