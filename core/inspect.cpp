// Version, variant and RFC checks of 16 bytes held in either layout.
#include "inspect.hpp"

#include "uuid_constants.hpp"

namespace corvane {

std::uint32_t recognise_sql_order(const std::uint8_t* uuid) noexcept {
    if (uuid[7] >> 4 == 7 && is_rfc_variant(uuid[8])) return 7;
    if (uuid[8] >> 4 == 6 && is_rfc_variant(uuid[6])) return 6;
    return 0;
}

std::uint32_t version(const std::uint8_t* uuid, std::uint32_t layout) noexcept {
    switch (layout) {
        case kLayoutRfc: return uuid[6] >> 4;
        case kLayoutSql: return recognise_sql_order(uuid);
        default: return 0;
    }
}

std::uint32_t variant(const std::uint8_t* uuid) noexcept {
    const std::uint8_t b = uuid[8];
    if (b < 0x80) return 1;
    if (b < 0xC0) return 2;
    if (b < 0xE0) return 3;
    return 4;
}

bool is_rfc(const std::uint8_t* uuid, std::uint32_t version, std::uint32_t layout) noexcept {
    switch (layout) {
        case kLayoutRfc: return version <= 255 && is_rfc_variant(uuid[8]) && uuid[6] >> 4 == version;
        // 0 is what recognition answers for bytes it does not know, so it never matches.
        case kLayoutSql: return version != 0 && version <= 255 && recognise_sql_order(uuid) == version;
        default: return false;
    }
}

}  // namespace corvane
