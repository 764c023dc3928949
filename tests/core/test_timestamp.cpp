/*
 * Checks the timestamp readers. v6 carries a 60-bit tick count, 10,000 ticks per millisecond, from
 * which kOffset is subtracted. v7 carries 48 bits of Unix milliseconds. The layout-aware readers
 * and uuid_get_timestamp must agree with the plain readers. uuid_get_timestamp returns the version
 * it recognised (6 or 7) and writes milliseconds, or returns 0 and writes nothing.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "corvane.h"
#include "facts.hpp"
#include "hex.hpp"

namespace {

// __extension__ keeps pedantic builds from warning about the non-standard __int128 type.
__extension__ typedef unsigned __int128 u128;

constexpr uint64_t kOffset = corvane_facts::GREGORIAN_OFFSET;

// A v6 value in RFC order carrying the 60-bit timestamp ts.
Bytes16 v6_with_ts(uint64_t ts) {
    Bytes16 b{};
    // Bytes 0..5 take bits 59..12 of ts. Byte 6 gets version 6 over bits 11..8, byte 7 bits 7..0,
    // and byte 8 0x80 supplies the RFC variant bits.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(ts >> (52 - 8 * i));
    b[4] = static_cast<uint8_t>(ts >> 20);
    b[5] = static_cast<uint8_t>(ts >> 12);
    b[6] = static_cast<uint8_t>(0x60 | (ts >> 8 & 0x0F));
    b[7] = static_cast<uint8_t>(ts);
    b[8] = 0x80;
    return b;
}

// Reference result: ticks before kOffset clamp to 0, others are divided by 10,000. For example,
// kOffset + 9,999 gives 0 and kOffset + 10,000 gives 1.
uint64_t plain_millis(uint64_t ts) {
    if (ts < kOffset) return 0;
    return static_cast<uint64_t>(static_cast<u128>(ts - kOffset) / 10000);
}

// The first two prefixes differ by 0x2710 = 10,000 ticks in the low bits, which is exactly 1 ms.
// The all-ones prefix is the largest 60-bit timestamp and sets the maximum result, and the
// all-zero prefix lies below kOffset.
TEST(Timestamp, V6KnownAnswers) {
    const struct {
        const char* prefix;
        uint64_t millis;
    } cases[] = {
        {"1B21DD21 3814 6000", 0},
        {"1B21DD21 3816 6710", 1},
        {"FFFFFFFF FFFF 6FFF", 103'072'857'660'684},
        {"00000000 0000 6000", 0},
    };
    for (const auto& c : cases) {
        Bytes16 b = hex16(std::string(c.prefix) + "8000 000000000000");
        EXPECT_EQ(uuid_v6_unix_millis(b.data()), c.millis) << c.prefix;
    }
    const struct {
        uint64_t ts;
        uint64_t millis;
    } around[] = {{kOffset + 9'999, 0}, {kOffset + 10'000, 1}, {kOffset - 1, 0}, {0, 0}};
    for (const auto& c : around) EXPECT_EQ(uuid_v6_unix_millis(v6_with_ts(c.ts).data()), c.millis) << c.ts;
}

// Besides the range edges, each multiple k of 10,000 past kOffset is tried at -1, 0, +1 and +9,999
// ticks. That exercises both sides of every rounding step, and a million random 60-bit stamps
// follow.
TEST(Timestamp, V6DivisionIsExactOnBoundariesAndRandomTimestamps) {
    constexpr uint64_t kMax = (uint64_t{1} << 60) - 1;
    std::vector<uint64_t> ts = {0, kOffset - 1, kOffset, kMax, kMax - 1};
    for (uint64_t k : {uint64_t{1}, uint64_t{2}, uint64_t{12345}, (kMax - kOffset) / 10000}) {
        for (int64_t d : {-1, 0, 1, 9'999}) ts.push_back(kOffset + k * 10'000 + d);
    }
    std::mt19937_64 rng(60);
    for (int i = 0; i < 1'000'000; ++i) ts.push_back(rng() & kMax);
    for (uint64_t t : ts) {
        // For the largest k, adding 9,999 can pass kMax, and such values cannot be encoded in 60
        // bits.
        if (t > kMax) continue;
        ASSERT_EQ(uuid_v6_unix_millis(v6_with_ts(t).data()), plain_millis(t)) << t;
    }
}

TEST(Timestamp, V7ReadsTheFirst48Bits) {
    // All 48 bits set give 2^48 - 1. 0xFF in byte 5 alone gives 255, so the read is big-endian
    // with byte 5 least significant.
    EXPECT_EQ(uuid_v7_unix_millis(hex16("FFFFFFFFFFFF 7000 8000 000000000000").data()), 281'474'976'710'655u);
    EXPECT_EQ(uuid_v7_unix_millis(hex16("0000000000FF 7000 8000 000000000000").data()), 255u);
}

// A random RFC value gets the RFC variant, then version 6 or 7, and a copy is converted to SQL
// order. Every reader must then give the plain reader's result: the layout readers for layouts 1
// and 2, and uuid_get_timestamp, which must also return the version.
TEST(Timestamp, LayoutReadersMatchOnConvertedValues) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < kRandomTrials; ++i) {
        Bytes16 rfc = random16(rng);
        rfc[8] = static_cast<uint8_t>(0x80 | (rfc[8] & 0x3F));
        for (int v : {6, 7}) {
            Bytes16 b = rfc;
            b[6] = static_cast<uint8_t>(v << 4 | (b[6] & 0x0F));
            Bytes16 sql = b;
            (v == 7 ? uuid_v7_to_sql_order : uuid_v6_to_sql_order)(sql.data());
            const uint64_t want = v == 7 ? uuid_v7_unix_millis(b.data()) : uuid_v6_unix_millis(b.data());
            ASSERT_EQ((v == 7 ? uuid_v7_unix_millis_in : uuid_v6_unix_millis_in)(b.data(), 1), want);
            ASSERT_EQ((v == 7 ? uuid_v7_unix_millis_in : uuid_v6_unix_millis_in)(sql.data(), 2), want);
            // The all-ones start shows a missing write as a mismatch.
            uint64_t rfc_ms = ~uint64_t{0}, sql_ms = ~uint64_t{0};
            ASSERT_EQ(uuid_get_timestamp(b.data(), 1, &rfc_ms), uint32_t(v));
            ASSERT_EQ(uuid_get_timestamp(sql.data(), 2, &sql_ms), uint32_t(v));
            ASSERT_EQ(rfc_ms, want);
            ASSERT_EQ(sql_ms, want);
        }
    }
}

// Even a value with valid v7 bits reads as 0 under any layout other than 1 and 2.
TEST(Timestamp, UnreadableLayoutsGiveZero) {
    const Bytes16 b = hex16("FFFFFFFFFFFF 7FFF BFFF FFFFFFFFFFFF");
    for (uint32_t layout : {0u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(uuid_v6_unix_millis_in(b.data(), layout), 0u);
        EXPECT_EQ(uuid_v7_unix_millis_in(b.data(), layout), 0u);
    }
}

// Each case has no readable v6 or v7 timestamp under its layout. The reasons are another version,
// a non-RFC variant, an unknown layout, or all zeros in SQL order. The call must return 0 and
// leave the output at its sentinel.
TEST(Timestamp, GetTimestampWritesNothingWhenNothingIsFound) {
    const struct {
        const char* name;
        Bytes16 bytes;
        uint32_t layout;
    } cases[] = {
        {"v4", hex16("9b0e1c3a-55aa-4c3d-8f00-112233445566"), 1},
        {"v1 carries a time but is not read", hex16("9b0e1c3a-55aa-1c3d-8f00-112233445566"), 1},
        {"v7 with ncs variant", hex16("01234567-89ab-7cde-4f12-3456789abcde"), 1},
        {"v6 with microsoft variant", hex16("1b21dd21-3814-6000-c0aa-01bbccddeeff"), 1},
        {"v7 bytes under layout 0", hex16("01234567-89ab-7cde-9f12-3456789abcde"), 0},
        {"v7 bytes under layout 3", hex16("01234567-89ab-7cde-9f12-3456789abcde"), 3},
        {"all zero sql", Bytes16{}, 2},
    };
    for (const auto& c : cases) {
        uint64_t out = 0xDEADBEEF;
        EXPECT_EQ(uuid_get_timestamp(c.bytes.data(), c.layout, &out), 0u) << c.name;
        EXPECT_EQ(out, 0xDEADBEEFu) << c.name;
    }
}

TEST(Timestamp, SqlValueMisreadAsRfcIsRecognisedFromItsWrongBits) {
    // A v7 in SQL order whose byte 6 (counter bits 11..4) is 0x6X looks like an RFC v6.
    Bytes16 b = hex16("01234567-89ab-7000-8600-3456789abcde");
    uuid_v7_to_sql_order(b.data());
    ASSERT_EQ(b[6] >> 4, 6);
    uint64_t out = 0;
    // Read as layout 1, the converted bytes carry nibble 6 in byte 6 together with the variant
    // bits, so they are taken for a v6. The milliseconds are those the v6 reader gives for the
    // same bytes.
    EXPECT_EQ(uuid_get_timestamp(b.data(), 1, &out), 6u);
    EXPECT_EQ(out, uuid_v6_unix_millis(b.data()));
}

}  // namespace
