// Version 4: 122 random bits.
#include <cstring>

#include "entropy.hpp"
#include "single_uuid.hpp"

namespace corvane {

Status new_v4(std::uint8_t* out) noexcept {
    std::uint8_t r[16];
    if (fill_random(r, sizeof r) != 0) return Status::RandomSourceFailed;
    set_v4_fields(r);
    // The value is built on the stack and copied only after fill_random succeeds, so a failure
    // leaves out untouched.
    std::memcpy(out, r, sizeof r);
    return Status::Ok;
}

}  // namespace corvane
