/*
 * Checks the four in-place conversions between RFC and SQL byte order for v6 and v7 values. It
 * uses known answers in both directions, fixed points, inverse pairs on random input, kept bit
 * counts, single-bit tracing for v7, and a buffer at an odd address. Each conversion takes a
 * pointer to 16 bytes and rewrites them in place.
 */
#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "corvane.h"
#include "facts.hpp"
#include "hex.hpp"

namespace {

using Convert = void (*)(uint8_t*);

// Names one conversion pair, forward to SQL order and back to RFC order, with the hex text of the
// same value in each order.
struct ConversionCase {
    const char* name;
    Convert forward;
    Convert back;
    const char* rfc;
    const char* sql;
};

// The mixed values have 16 distinct bytes, so a byte taken from the wrong place cannot
// match by chance.
const ConversionCase kConversions[] = {
    {"v7 mixed", uuid_v7_to_sql_order, uuid_v7_to_rfc_order, "01 23 45 67 89 AB 7C DE 9F 12 34 56 78 9A BC F0",
     "78 9A BC F0 34 56 F1 72 B3 79 01 23 45 67 89 AB"},
    {"v6 mixed", uuid_v6_to_sql_order, uuid_v6_to_rfc_order, "1B 2C 3D 4E 5F 70 61 82 93 A4 B5 C6 D7 E8 F9 0A",
     "D7 E8 F9 0A B5 C6 93 A4 61 82 1B 2C 3D 4E 5F 70"},
    {"v7 sample", uuid_v7_to_sql_order, uuid_v7_to_rfc_order, corvane_facts::V7_SAMPLE.data(),
     corvane_facts::V7_SAMPLE_SQL.data()},
    {"v6 at the Unix epoch", uuid_v6_to_sql_order, uuid_v6_to_rfc_order, corvane_facts::V6_AT_UNIX_EPOCH.data(),
     corvane_facts::V6_AT_UNIX_EPOCH_SQL.data()},
    // v7 counter field all ones, 1 and 2^25: only bytes 6..9 are regrouped.
    {"v7 counter all ones", uuid_v7_to_sql_order, uuid_v7_to_rfc_order, "00000000 0000 7FFF BFFF 000000000000",
     "00000000 0000 FF7F BFFF 000000000000"},
    {"v7 counter 1", uuid_v7_to_sql_order, uuid_v7_to_rfc_order, "00000000 0000 7000 8001 000000000000",
     "00000000 0000 0071 8000 000000000000"},
    {"v7 counter 2^25", uuid_v7_to_sql_order, uuid_v7_to_rfc_order, "00000000 0000 7800 8000 000000000000",
     "00000000 0000 0070 A000 000000000000"},
};

// Converting forward and then back on the same buffer checks each direction against its own known
// answer. Comparing hex strings makes a failure print readable bytes.
TEST(Layout, KnownAnswersBothWays) {
    for (const auto& c : kConversions) {
        SCOPED_TRACE(c.name);
        Bytes16 b = hex16(c.rfc);
        c.forward(b.data());
        EXPECT_EQ(to_hex(b.data()), to_hex(hex16(c.sql).data()));
        c.back(b.data());
        EXPECT_EQ(to_hex(b.data()), to_hex(hex16(c.rfc).data()));
    }
}

// A conversion that only moves bits leaves all-zero and all-ones unchanged; one that sets or
// clears any bit would not.
TEST(Layout, AllZeroAndAllOnesAreFixedPoints) {
    for (Convert f : {uuid_v6_to_sql_order, uuid_v6_to_rfc_order, uuid_v7_to_sql_order, uuid_v7_to_rfc_order}) {
        for (uint8_t fill : {0x00, 0xFF}) {
            Bytes16 b;
            b.fill(fill);
            f(b.data());
            for (uint8_t x : b) EXPECT_EQ(x, fill);
        }
    }
}

int popcount16(const Bytes16& b) {
    int n = 0;
    for (uint8_t x : b) n += std::popcount(x);
    return n;
}

// For each random input and each pair, both orders of application must restore the input and keep
// the count of set bits. own_inverse counts inputs that the to-SQL conversion alone restores when
// applied twice; bool adds as 0 or 1.
TEST(Layout, PairsAreInversesAndKeepBitCounts) {
    std::mt19937_64 rng(0x5EED);
    int own_inverse[2] = {0, 0};
    for (int i = 0; i < kRandomTrials; ++i) {
        const Bytes16 input = random16(rng);
        const Convert pairs[2][2] = {{uuid_v6_to_sql_order, uuid_v6_to_rfc_order},
                                     {uuid_v7_to_sql_order, uuid_v7_to_rfc_order}};
        for (int p = 0; p < 2; ++p) {
            for (int dir = 0; dir < 2; ++dir) {
                Bytes16 b = input;
                pairs[p][dir](b.data());
                ASSERT_EQ(popcount16(b), popcount16(input));
                pairs[p][1 - dir](b.data());
                ASSERT_EQ(b, input) << "pair " << p << " direction " << dir;
            }
            Bytes16 twice = input;
            pairs[p][0](twice.data());
            pairs[p][0](twice.data());
            own_inverse[p] += twice == input;
        }
    }
    // Random bytes that a conversion applied twice restores would need a symmetric
    // shape; none should occur by chance.
    EXPECT_EQ(own_inverse[0], 0);
    EXPECT_EQ(own_inverse[1], 0);
}

// Bit numbering runs from the most significant bit of byte 0. For example, bit 13 is byte 1, mask
// 0x80 >> 5 = 0x04. Each single set bit must come out as exactly one set bit.
TEST(Layout, V7ConversionMovesEveryBitToADistinctPlace) {
    for (int bit = 0; bit < 128; ++bit) {
        Bytes16 b{};
        b[bit / 8] = static_cast<uint8_t>(0x80 >> (bit % 8));
        uuid_v7_to_sql_order(b.data());
        EXPECT_EQ(popcount16(b), 1) << "bit " << bit;
    }
}

// The value starts at offset 1 of 16-byte-aligned storage, so it is misaligned for any wider load.
// The 0xEE guard bytes at offsets 0 and 17 show any write outside the 16 bytes. The timestamp is
// read before conversion with the RFC reader and after it with layout 2.
TEST(Layout, ValuesAtOddAddresses) {
    alignas(16) uint8_t storage[18];
    uint8_t* odd = storage + 1;
    const Bytes16 rfc = hex16(corvane_facts::V7_SAMPLE);
    std::memcpy(odd, rfc.data(), 16);
    storage[0] = storage[17] = 0xEE;
    EXPECT_EQ(uuid_version(odd, 1), 7u);
    EXPECT_EQ(uuid_v7_unix_millis(odd), corvane_facts::V7_SAMPLE_MILLIS);
    uuid_v7_to_sql_order(odd);
    EXPECT_EQ(to_hex(odd), to_hex(hex16(corvane_facts::V7_SAMPLE_SQL).data()));
    EXPECT_EQ(uuid_v7_unix_millis_in(odd, 2), corvane_facts::V7_SAMPLE_MILLIS);
    uuid_v7_to_rfc_order(odd);
    EXPECT_EQ(to_hex(odd), to_hex(rfc.data()));
    EXPECT_EQ(storage[0], 0xEE);
    EXPECT_EQ(storage[17], 0xEE);
}

}  // namespace
