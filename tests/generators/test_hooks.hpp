// Test-only access to the core's process-wide state. The state itself is hidden inside
// the library; only test programs, which link the core's objects directly, reach it.
#pragma once

#include <cstdint>

#include "sequence_state.hpp"
#include "sha1.hpp"

namespace corvane_test {

// Puts the v7 counter at `value`, seeded or not.
inline void set_sequence(std::uint32_t value, bool seeded) {
    corvane::detail::sequence.store(value);
    corvane::detail::sequence_seeded.store(seeded ? 1 : 0);
}
inline std::uint32_t sequence() { return corvane::detail::sequence.load(); }
inline bool seeded() { return corvane::detail::sequence_seeded.load() != 0; }

// The 26-bit counter field of an RFC-order v7 value.
inline std::uint32_t counter_field(const std::uint8_t* u) {
    return static_cast<std::uint32_t>(u[6] & 0x0F) << 22 | static_cast<std::uint32_t>(u[7]) << 14 |
           static_cast<std::uint32_t>(u[8] & 0x3F) << 8 | u[9];
}

// Every SHA-1 block function this build has and this processor can run, selected by
// forcing the cached choice; restores the processor's own decision afterwards.
template <class F>
void for_each_sha1_form(F&& body) {
    using namespace corvane::detail;
    sha1_form.store(kSha1Undecided);
    (void)corvane::sha1::block_function();
    const std::uint8_t native = sha1_form.load();
    body(kSha1Portable);
    if (native == kSha1Accelerated) {
        sha1_form.store(kSha1Accelerated);
        body(kSha1Accelerated);
    }
    sha1_form.store(native);
}

}  // namespace corvane_test
