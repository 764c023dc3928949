/*
 * Checks the three inspection calls, uuid_variant, uuid_version and uuid_is_rfc, against
 * hand-built and random 16-byte values. Layout 1 is RFC byte order and layout 2 the SQL order made
 * by the to_sql_order conversions. Every other layout value must give 0 or false. In SQL order the
 * version and variant bits sit in other bytes, so recognition there also depends on the RFC
 * variant bits.
 */
#include <gtest/gtest.h>

#include "corvane.h"
#include "hex.hpp"

namespace {

// Leaves every byte zero except 6, 7 and 8. In RFC order these hold the version nibble (byte 6
// high) and the variant (byte 8 high). In the SQL forms, v7 keeps its version in byte 7's high
// nibble with the variant in byte 8, and v6 keeps its version in byte 8's high nibble with the
// variant in byte 6.
Bytes16 with(uint8_t b6, uint8_t b7, uint8_t b8) {
    Bytes16 b{};
    b[6] = b6;
    b[7] = b7;
    b[8] = b8;
    return b;
}

// The ranges are 0x00..0x7F to 1, 0x80..0xBF to 2, 0xC0..0xDF to 3 and 0xE0..0xFF to 4, with both
// edges of each range listed. The 50 random fills per case show that no other byte changes the
// answer.
TEST(Inspect, VariantIsDecidedByByte8Alone) {
    const struct {
        uint8_t byte8;
        uint32_t code;
    } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 2}, {0x9F, 2}, {0xA0, 2},
                 {0xBF, 2}, {0xC0, 3}, {0xDF, 3}, {0xE0, 4}, {0xFF, 4}};
    std::mt19937_64 rng(8);
    for (const auto& c : cases) {
        for (int i = 0; i < 50; ++i) {
            Bytes16 b = random16(rng);
            b[8] = c.byte8;
            EXPECT_EQ(uuid_variant(b.data()), c.code) << std::hex << int(c.byte8);
        }
    }
}

// In layout 1 the nibble of byte 6 is returned whatever the variant: all ones gives 15 and an NCS
// variant still gives 7. In layout 2 a version nibble counts only with RFC variant bits beside it,
// so those cases give 0.
TEST(Inspect, VersionInEachLayout) {
    const struct {
        const char* name;
        Bytes16 bytes;
        uint32_t layout;
        uint32_t expected;
    } cases[] = {
        {"v4 rfc", hex16("9b0e1c3a-55aa-4c3d-8f00-112233445566"), 1, 4},
        {"all zero rfc", Bytes16{}, 1, 0},
        {"all ones rfc", hex16("ffffffffffffffffffffffffffffffff"), 1, 15},
        {"ncs variant keeps its nibble", with(0x7C, 0, 0x40), 1, 7},
        {"v7 sql", with(0x00, 0x71, 0x80), 2, 7},
        {"v6 sql", with(0x80, 0x00, 0x60), 2, 6},
        {"v7 nibble without rfc variant", with(0x00, 0x71, 0xC0), 2, 0},
        {"v6 nibble without rfc variant", with(0x40, 0x00, 0x60), 2, 0},
        {"all zero sql", Bytes16{}, 2, 0},
        // An RFC-order v7 whose byte 7 is 0x7X passes SQL recognition when misread.
        {"rfc v7 misread as sql", with(0x70, 0x7A, 0x80), 2, 7},
        {"layout 0", with(0x70, 0x7A, 0x80), 0, 0},
        {"layout 3", with(0x70, 0x7A, 0x80), 3, 0},
        {"layout max", with(0x70, 0x7A, 0x80), 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(uuid_version(c.bytes.data(), c.layout), c.expected) << c.name;
}

// 263 is 256 + 7, so the version must be compared as a whole number, not cut to its low bits.
// Version 16 cannot equal any 4-bit nibble.
TEST(Inspect, IsRfcInEachLayout) {
    const Bytes16 v7 = hex16("01 23 45 67 89 AB 7C DE 9F 12 34 56 78 9A BC DE");
    // The SQL forms are written out, not converted here (the layout tests check these bytes).
    const Bytes16 v7_sql = hex16("78 9A BC DE 34 56 F1 72 B3 79 01 23 45 67 89 AB");
    const Bytes16 v6_sql = hex16("D7 E8 F9 0A B5 C6 93 A4 61 82 1B 2C 3D 4E 5F 70");
    const struct {
        const char* name;
        Bytes16 bytes;
        uint32_t version;
        uint32_t layout;
        bool expected;
    } cases[] = {
        {"v7 as 7", v7, 7, 1, true},
        {"v7 as 6", v7, 6, 1, false},
        {"version compared whole", v7, 263, 1, false},
        {"version 16", hex16("ffffffffffffffffffffffffffffffff"), 16, 1, false},
        {"v7 sql as 7", v7_sql, 7, 2, true},
        {"v7 sql as 263", v7_sql, 263, 2, false},
        {"v7 sql as 6", v7_sql, 6, 2, false},
        {"nibble 0 with rfc variant", with(0x0C, 0, 0xA5), 0, 1, true},
        {"version 0 never in sql", with(0x0C, 0, 0xA5), 0, 2, false},
        {"ncs variant", with(0x7C, 0, 0x40), 7, 1, false},
        {"rfc v7 misread as sql", with(0x70, 0x7A, 0x80), 7, 2, true},
        {"layout 0", v7, 7, 0, false},
        {"layout 3", v7, 7, 3, false},
    };
    for (const auto& c : cases) EXPECT_EQ(uuid_is_rfc(c.bytes.data(), c.version, c.layout), c.expected) << c.name;

    // Every version from 0 to 255, against the fields read here: in RFC order
    // the variant bits of byte 8 and the nibble of byte 6; the SQL forms are of one version.
    const Bytes16 rfc_values[] = {v7, hex16("00000000-0000-f000-8000-000000000000"), with(0x0C, 0, 0xA5),
                                  with(0x7C, 0, 0x40)};
    for (uint32_t version = 0; version <= 255; ++version) {
        for (const Bytes16& b : rfc_values) {
            // The RFC rule restated: variant bits 10 in byte 8 and a byte 6 nibble equal to the
            // version. For v7 that holds only at 7, for the 0xF000 value only at 15, for
            // with(0x0C, 0, 0xA5) only at 0, and never for the NCS value.
            const bool expected = (b[8] & 0xC0) == 0x80 && b[6] >> 4 == version;
            EXPECT_EQ(uuid_is_rfc(b.data(), version, 1), expected) << to_hex(b.data()) << " as " << version;
        }
        // Each SQL form is accepted for exactly one version, so 0 and every value above 7 fail.
        EXPECT_EQ(uuid_is_rfc(v7_sql.data(), version, 2), version == 7) << "v7 sql as " << version;
        EXPECT_EQ(uuid_is_rfc(v6_sql.data(), version, 2), version == 6) << "v6 sql as " << version;
    }
}

// Even trials build a v6 and odd trials a v7. The version nibble and RFC variant are forced before
// conversion, so the SQL result must be recognised under that version and never under 0.
TEST(Inspect, SqlRecognitionAgreesWithConversionsOnRandomValues) {
    std::mt19937_64 rng(9);
    for (int i = 0; i < kRandomTrials; ++i) {
        Bytes16 b = random16(rng);
        const bool v7 = i & 1;
        b[6] = static_cast<uint8_t>((v7 ? 0x70 : 0x60) | (b[6] & 0x0F));
        b[8] = static_cast<uint8_t>(0x80 | (b[8] & 0x3F));
        (v7 ? uuid_v7_to_sql_order : uuid_v6_to_sql_order)(b.data());
        ASSERT_EQ(uuid_version(b.data(), 2), v7 ? 7u : 6u);
        ASSERT_TRUE(uuid_is_rfc(b.data(), v7 ? 7 : 6, 2));
        ASSERT_FALSE(uuid_is_rfc(b.data(), 0, 2));
    }
}

}  // namespace
