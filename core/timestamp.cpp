// Readers of the time embedded in v6 and v7 UUIDs, in either layout, as Unix milliseconds.
#include "timestamp.hpp"

#include "byte_order.hpp"
#include "inspect.hpp"
#include "uuid_constants.hpp"

namespace corvane {
namespace {

// ceil(2^73 / 10000). For x < 2^73 / 2608 (which covers every 60-bit timestamp),
// (x * kInv10000) >> 73 is exactly floor(x / 10000), with no divide instruction.
constexpr std::uint64_t kInv10000 = 0xD1B71758E219653;

// Reassembles the 60-bit timestamp from RFC order: bytes 0..3 give bits 59..28, bytes 4..5 bits
// 27..12, and byte 6's low nibble with byte 7 the low 12 bits, skipping the version nibble.
std::uint64_t v6_ts_rfc(const std::uint8_t* u) noexcept {
    return load_be(u, 4) << 28 | load_be(u + 4, 2) << 12 | std::uint64_t(u[6] & 0x0F) << 8 | u[7];
}

// The same fields where the SQL layout keeps them: the high 48 bits in bytes 10..15, and the
// version byte and low byte at 8..9.
std::uint64_t v6_ts_sql(const std::uint8_t* u) noexcept {
    return load_be(u + 10, 4) << 28 | load_be(u + 14, 2) << 12 | std::uint64_t(u[8] & 0x0F) << 8 | u[9];
}

}  // namespace

std::uint64_t gregorian_to_unix_millis(std::uint64_t ts) noexcept {
    // Earlier instants clamp to 0 instead of wrapping in the unsigned subtraction below.
    if (ts < kGregorianOffset) return 0;
    // The 128-bit product keeps the multiply exact; for example, 59999 ticks after 1970 give 5 ms.
    const uint128_t product = static_cast<uint128_t>(ts - kGregorianOffset) * kInv10000;
    return static_cast<std::uint64_t>(product >> 73);
}

std::uint64_t v6_gregorian_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept {
    switch (layout) {
        case kLayoutRfc: return v6_ts_rfc(uuid);
        case kLayoutSql: return v6_ts_sql(uuid);
        default: return 0;
    }
}

std::uint64_t v6_unix_millis_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept {
    if (layout != kLayoutRfc && layout != kLayoutSql) return 0;
    return gregorian_to_unix_millis(v6_gregorian_in(uuid, layout));
}

std::int64_t v6_signed_unix_millis_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept {
    const std::uint64_t ticks = v6_gregorian_in(uuid, layout);
    if (ticks >= kGregorianOffset) return static_cast<std::int64_t>(gregorian_to_unix_millis(ticks));
    // Earlier instants round the distance up to whole milliseconds: 1 or 10000 ticks before 1970
    // give -1, and 10001 give -2.
    return -static_cast<std::int64_t>((kGregorianOffset - ticks + 9'999) / 10'000);
}

std::uint64_t v7_unix_millis_in(const std::uint8_t* uuid, std::uint32_t layout) noexcept {
    switch (layout) {
        case kLayoutRfc: return load_be(uuid, 6);
        case kLayoutSql: return load_be(uuid + 10, 6);
        default: return 0;
    }
}

std::uint32_t get_timestamp(const std::uint8_t* uuid, std::uint32_t layout, std::uint64_t* out_millis) noexcept {
    std::uint32_t found = 0;
    // The RFC path needs the variant bits and a version nibble of 6 or 7; the SQL path takes any
    // nonzero recognise_sql_order result as the version, and any value other than 7 is read as v6.
    if (layout == kLayoutRfc && is_rfc_variant(uuid[8])) {
        found = uuid[6] >> 4;
        if (found != 6 && found != 7) return 0;
    } else if (layout == kLayoutSql) {
        found = recognise_sql_order(uuid);
        if (found == 0) return 0;
    } else {
        return 0;
    }
    *out_millis = found == 7 ? v7_unix_millis_in(uuid, layout) : v6_unix_millis_in(uuid, layout);
    return found;
}

}  // namespace corvane
