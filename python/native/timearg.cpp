// The unix_millis argument of the generator functions: converted when given, the wall
// clock's time otherwise.
#include "timearg.hpp"

#include "binder.hpp"
#include "core/clock.hpp"

namespace corvane::py {

bool read_time_arg(PyObject* slot, TimeArg* time, Error& error) noexcept {
    time->given = slot != nullptr && slot != Py_None;
    return !time->given || to_u64("unix_millis", slot, &time->millis, error);
}

bool resolve_time(TimeArg* time, Error& error) noexcept {
    if (time->given) return true;
    if (!now_unix_millis(&time->millis)) {
        error = Error::internal("the realtime clock could not be read");
        return false;
    }
    time->given = true;
    return true;
}

}  // namespace corvane::py
