// Conversions, inspectors and readers against the plain reference, on any 16 bytes
// and any version and layout arguments.
#include <cstdint>
#include <cstring>

#include "inspect.hpp"
#include "layout.hpp"
#include "reference.hpp"
#include "require.hpp"
#include "timestamp.hpp"

namespace {

// Reads four bytes in the machine's own order through memcpy, so the input needs no alignment.
std::uint32_t read32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Small layouts and versions are the interesting ones; keep them likely.
std::uint32_t pick(std::uint32_t raw) { return raw & 0x100 ? raw : raw & 0x0F; }

// Layout 1 gives byte 6's high nibble whatever the variant. Layout 2 knows only v7 (version in
// byte 7, variant in byte 8) or v6 (version in byte 8, variant in byte 6), tried in that order;
// anything else is 0.
unsigned expected_version(const reference::Bytes& b, std::uint32_t layout) {
    if (layout == 1) return b[6] >> 4;
    if (layout != 2) return 0;
    if (b[7] >> 4 == 7 && (b[8] & 0xC0) == 0x80) return 7;
    if (b[8] >> 4 == 6 && (b[6] & 0xC0) == 0x80) return 6;
    return 0;
}

// In layout 2 a version of 0 never matches, since 0 is what expected_version returns for an
// unrecognised value.
bool expected_is_rfc(const reference::Bytes& b, std::uint32_t version, std::uint32_t layout) {
    if (layout == 1) return (b[8] & 0xC0) == 0x80 && version == unsigned(b[6] >> 4);
    if (layout == 2) return version != 0 && version == expected_version(b, 2);
    return false;
}

}  // namespace

// Inputs under 16 bytes are skipped; bytes 16-19 and 20-23, when present, pick the version and
// layout, defaulting to 7 and 1.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    reference::Bytes rfc;
    std::memcpy(rfc.data(), data, 16);
    const std::uint32_t version = size >= 20 ? pick(read32(data + 16)) : 7;
    const std::uint32_t layout = size >= 24 ? pick(read32(data + 20)) : 1;

    // Conversions: reference answers, and each pair undoing the other.
    for (int v7 = 0; v7 < 2; ++v7) {
        // Each pass converts a copy to SQL order, compares it with the reference, then converts
        // back and requires the original bytes.
        reference::Bytes b = rfc;
        (v7 ? corvane::v7_to_sql_order : corvane::v6_to_sql_order)(b.data());
        REQUIRE(b == (v7 ? reference::v7_to_sql(rfc) : reference::v6_to_sql(rfc)));
        const reference::Bytes sql = b;
        (v7 ? corvane::v7_to_rfc_order : corvane::v6_to_rfc_order)(b.data());
        REQUIRE(b == rfc);

        const std::uint64_t want = v7 ? reference::v7_millis_rfc(rfc) : reference::v6_millis_rfc(rfc);
        auto read = v7 ? corvane::v7_unix_millis_in : corvane::v6_unix_millis_in;
        // Both byte orders must give the reference's millisecond, each read in its own layout.
        REQUIRE(read(rfc.data(), 1) == want);
        REQUIRE(read(sql.data(), 2) == want);
        if (layout != 1 && layout != 2) REQUIRE(read(rfc.data(), layout) == 0);
    }

    // Inspectors.
    REQUIRE(corvane::variant(rfc.data()) == reference::variant(rfc));
    REQUIRE(corvane::version(rfc.data(), layout) == expected_version(rfc, layout));
    REQUIRE(corvane::is_rfc(rfc.data(), version, layout) == expected_is_rfc(rfc, version, layout));

    // get_timestamp: the recognised version and the matching reader, or nothing written.
    std::uint64_t out = 0x5A5A5A5A5A5A5A5A;
    // out starts as a fixed pattern so that a call finding no version can be shown to leave it
    // unwritten.
    const std::uint32_t found = corvane::get_timestamp(rfc.data(), layout, &out);
    unsigned want = 0;
    // Unlike expected_version, layout 1 counts here only v6 and v7 with the RFC variant.
    if (layout == 1 && (rfc[8] & 0xC0) == 0x80 && (rfc[6] >> 4 == 6 || rfc[6] >> 4 == 7)) want = rfc[6] >> 4;
    if (layout == 2) want = expected_version(rfc, 2);
    REQUIRE(found == want);
    if (found == 0) {
        REQUIRE(out == 0x5A5A5A5A5A5A5A5A);
    } else {
        auto read = found == 7 ? corvane::v7_unix_millis_in : corvane::v6_unix_millis_in;
        REQUIRE(out == read(rfc.data(), layout));
    }
    return 0;
}
