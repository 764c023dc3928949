// Version 5: SHA-1 of the namespace bytes followed by the name.
#include <cstring>

#include "sha1.hpp"
#include "single_uuid.hpp"

namespace corvane {

void new_v5(const std::uint8_t* namespace_uuid, const std::uint8_t* name, std::size_t name_len,
            std::uint8_t* out) noexcept {
    std::uint8_t d[sha1::kDigestSize];
    sha1::digest_prefixed16(namespace_uuid, name, name_len, d);
    d[6] = static_cast<std::uint8_t>(0x50 | (d[6] & 0x0F));
    d[8] = static_cast<std::uint8_t>(0x80 | (d[8] & 0x3F));
    std::memcpy(out, d, 16);
}

}  // namespace corvane
