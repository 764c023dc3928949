// The wall clock as Unix milliseconds.
#include "clock.hpp"

#include <time.h>

namespace corvane {

bool now_unix_millis(std::uint64_t* out) noexcept {
    timespec ts;
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
    // A nanosecond field outside one second cannot be trusted to mean anything.
    if (ts.tv_nsec < 0 || ts.tv_nsec > 999'999'999) return false;
    // Before the epoch the time saturates at the epoch itself.
    if (ts.tv_sec < 0) {
        *out = 0;
        return true;
    }
    *out = static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
    return true;
}

}  // namespace corvane
