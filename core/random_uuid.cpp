// Version 4: 122 random bits.
#include <cstring>

#include "entropy.hpp"
#include "generators.hpp"

namespace corvane {

Status new_v4(std::uint8_t* out) noexcept {
    std::uint8_t r[16];
    if (fill_random(r, sizeof r) != 0) return Status::RandomSourceFailed;
    r[6] = static_cast<std::uint8_t>(0x40 | (r[6] & 0x0F));
    r[8] = static_cast<std::uint8_t>(0x80 | (r[8] & 0x3F));
    std::memcpy(out, r, sizeof r);
    return Status::Ok;
}

}  // namespace corvane
