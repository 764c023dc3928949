// Version 6 and 7 values, the sequence counter and the batches, through the C exports
// and the batch core, with the counter put where a case needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "batch.hpp"
#include "corvane.h"
#include "facts.hpp"
#include "hex.hpp"
#include "test_hooks.hpp"

namespace {

using corvane_test::counter_field;
using corvane_test::set_sequence;

// kV6Last and kV7Last are the last milliseconds each version accepts: minting at either returns 0,
// and one past it returns status 2, which the tests use as the out-of-range probe.
constexpr std::uint64_t kV6Last = corvane_facts::V6_MAX_MILLIS;
constexpr std::uint64_t kV7Last = corvane_facts::V7_MAX_MILLIS;
// kWrap is the size of the counter field, so a field runs from 0 to kWrap - 1 and equals the
// counter modulo kWrap. The tests compute expected fields as (counter + 1) % kWrap.
constexpr std::uint32_t kWrap = corvane_facts::COUNTER_SPACE;

// Any nonzero status is recorded as a non-fatal failure, and the bytes are still returned: all
// zero if the export left them untouched.
Bytes16 mint_v7(std::uint64_t t) {
    Bytes16 u{};
    EXPECT_EQ(0u, uuid_new_v7(t, u.data()));
    return u;
}

// memcmp compares bytes as unsigned values from the first byte on, which is the order minted
// values must follow.
bool less(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 16) < 0; }

// The limits the header states for C callers are the known answers the tests use.
TEST(Limits, TheHeaderStatesTheKnownAnswers) {
    EXPECT_EQ(CORVANE_V6_MAX_UNIX_MILLIS, corvane_facts::V6_MAX_MILLIS);
    EXPECT_EQ(CORVANE_MAX_V7_BATCH, corvane_facts::COUNTER_SPACE);
}

TEST(V6, TimestampBytes) {
    struct Case {
        std::uint64_t millis;
        const char* first_eight;
    };
    // Only the first eight bytes are pinned, for zero, one millisecond and the last accepted
    // millisecond. The batch test shows that the tail differs from call to call.
    const Case cases[] = {
        {0, "1b21dd2138146000"},
        {1, "1b21dd2138166710"},
        {kV6Last, "fffffffffffe64c0"},
    };
    for (const auto& c : cases) {
        Bytes16 u{};
        ASSERT_EQ(0u, uuid_new_v6(c.millis, u.data()));
        EXPECT_EQ(to_hex(u.data(), 8), c.first_eight) << c.millis;
    }
}

TEST(V6, BoundAndFixedBits) {
    Bytes16 u;
    // The 0x5A fill lets the check after the two refused calls prove that a refusal writes nothing
    // into the output.
    u.fill(0x5A);
    EXPECT_EQ(2u, uuid_new_v6(kV6Last + 1, u.data()));
    EXPECT_EQ(2u, uuid_new_v6(~std::uint64_t{0}, u.data()));
    EXPECT_TRUE(std::all_of(u.begin(), u.end(), [](auto b) { return b == 0x5A; }));

    // The fixed seed repeats the same 2000 timestamps on every run. Taking the value modulo
    // kV6Last + 1 keeps each one in range while still allowing kV6Last itself.
    std::mt19937_64 rng(6);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t millis = rng() % (kV6Last + 1);
        ASSERT_EQ(0u, uuid_new_v6(millis, u.data()));
        EXPECT_EQ(uuid_v6_unix_millis(u.data()), millis);
        // Byte 6 must carry version 6 in its high nibble and byte 8 must carry 10 in its top two
        // bits. Byte 10 must have its low bit set in every value.
        EXPECT_EQ(u[6] & 0xF0, 0x60);
        EXPECT_EQ(u[8] & 0xC0, 0x80);
        EXPECT_EQ(u[10] & 0x01, 0x01);
    }
}

TEST(V7, TimeBound) {
    // set_sequence takes the counter and the seeded flag. Because the flag is set, no seed is
    // drawn and the next value takes counter + 1, here 1001, even in the last millisecond.
    set_sequence(1000, true);
    const Bytes16 last = mint_v7(kV7Last);
    EXPECT_EQ(to_hex(last.data(), 6), "ffffffffffff");
    EXPECT_EQ(counter_field(last.data()), 1001u);

    // Out of range: neither the counter nor the seed flag moves.
    set_sequence(1000, false);
    Bytes16 u;
    u.fill(0x5A);
    EXPECT_EQ(2u, uuid_new_v7(kV7Last + 1, u.data()));
    EXPECT_EQ(corvane_test::sequence(), 1000u);
    EXPECT_FALSE(corvane_test::seeded());
    EXPECT_TRUE(std::all_of(u.begin(), u.end(), [](auto b) { return b == 0x5A; }));
}

TEST(V7, SuccessiveValuesStepTheCounterByOne) {
    set_sequence(77, true);
    // With one fixed millisecond, only the counter orders the values. Starting from 77, the fields
    // run 78, 79 and so on, each one above the last and each value greater bytewise.
    Bytes16 prev = mint_v7(1'700'000'000'000);
    for (int i = 0; i < 100; ++i) {
        const Bytes16 next = mint_v7(1'700'000'000'000);
        EXPECT_EQ(counter_field(next.data()), counter_field(prev.data()) + 1);
        EXPECT_TRUE(less(prev.data(), next.data()));
        EXPECT_EQ(uuid_version(next.data(), 1), 7u);
        EXPECT_EQ(uuid_variant(next.data()), 2u);
        EXPECT_EQ(uuid_v7_unix_millis(next.data()), 1'700'000'000'000u);
        prev = next;
    }
}

TEST(V7, FirstSeededValueIsBetween1And512) {
    std::set<std::uint32_t> firsts;
    for (int i = 0; i < 32; ++i) {
        // Clearing the seeded flag before every mint forces a fresh seed draw each round, so the
        // set collects 32 independent first fields.
        set_sequence(0, false);
        const std::uint32_t first = counter_field(mint_v7(1).data());
        EXPECT_GE(first, 1u);
        EXPECT_LE(first, 512u);
        EXPECT_TRUE(corvane_test::seeded());
        firsts.insert(first);
    }
    // The seed is drawn each time: 32 equal draws of 9 random bits would mean it is not.
    EXPECT_GT(firsts.size(), 1u);
}

TEST(V7, SingleValuesDoNotStepOverTheWrap) {
    struct Case {
        std::uint32_t counter;
        std::uint32_t first_field, second_field;
    };
    // First case: counter kWrap - 2 gives fields kWrap - 1 and then 0. Second case: counter ~0u -
    // 1 becomes ~0u, whose field is also kWrap - 1, and the next step wraps the whole counter to
    // 0.
    const Case cases[] = {
        {kWrap - 2, kWrap - 1, 0},  // the 26-bit field wraps
        {~0u - 1, kWrap - 1, 0},    // the whole 32-bit counter wraps
    };
    for (const auto& c : cases) {
        set_sequence(c.counter, true);
        // Both values keep millisecond 5000 even though the second one wrapped. That is why b
        // sorts below a: single values never carry into the next millisecond.
        const Bytes16 a = mint_v7(5000), b = mint_v7(5000);
        EXPECT_EQ(counter_field(a.data()), c.first_field);
        EXPECT_EQ(counter_field(b.data()), c.second_field);
        EXPECT_EQ(uuid_v7_unix_millis(b.data()), 5000u);
        EXPECT_TRUE(less(b.data(), a.data()));
    }
}

// counter is the value passed to set_sequence. The batch's first field is that value plus one,
// modulo kWrap.
struct BatchCase {
    std::uint64_t millis;
    std::uint32_t count;
    std::uint32_t counter;  // the counter before the batch
};

TEST(V7Batch, ContiguousAndIncreasingAcrossTheWrap) {
    // In the first case, counter kWrap - 3 gives first = kWrap - 2. The third value's field is 0,
    // so it carries into millisecond + 1. The last case starts a whole 32-bit wrap from the
    // counter itself.
    const BatchCase cases[] = {
        {1'700'000'000'000, 3, kWrap - 3},  // fields 0x3FFFFFE, 0x3FFFFFF, 0
        {1'700'000'000'000, 1000, 41},
        {kV7Last, 5, kWrap - 6},  // ends exactly at the wrap: stays in range
        {0, 200, ~0u - 99},
    };
    for (const auto& c : cases) {
        set_sequence(c.counter, true);
        std::vector<std::uint8_t> buf(c.count * 16);
        ASSERT_EQ(0u, uuid_new_v7_batch(c.millis, c.count, buf.data()));
        // A field smaller than first can only come from passing the wrap. Such a value is expected
        // one millisecond later, which keeps the batch increasing bytewise.
        const std::uint32_t first = (c.counter + 1) % kWrap;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const std::uint8_t* u = buf.data() + 16 * i;
            const std::uint32_t field = (first + i) % kWrap;
            EXPECT_EQ(counter_field(u), field) << i;
            EXPECT_EQ(uuid_v7_unix_millis(u), c.millis + (field < first ? 1 : 0)) << i;
            EXPECT_TRUE(uuid_is_rfc(u, 7, 1));
            if (i > 0) {
                EXPECT_TRUE(less(u - 16, u)) << i;
            }
        }
        // The sum is taken in 32-bit arithmetic. For the last case, ~0u - 99 + 200 wraps to 100,
        // so the counter is expected to wrap at 2^32 as well.
        EXPECT_EQ(corvane_test::sequence(), c.counter + c.count);
    }
}

TEST(V7Batch, LastMillisecondCannotCrossTheWrap) {
    // The fields of this batch would be kWrap - 2, kWrap - 1 and 0. The third one would need
    // millisecond kV7Last + 1, so the whole batch is refused with status 2 and the buffer is left
    // unwritten.
    set_sequence(kWrap - 3, true);
    std::vector<std::uint8_t> buf(3 * 16, 0x5A);
    EXPECT_EQ(2u, uuid_new_v7_batch(kV7Last, 3, buf.data()));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](auto b) { return b == 0x5A; }));
    // The three values stay used up.
    EXPECT_EQ(counter_field(mint_v7(kV7Last).data()), 1u);
}

TEST(V7Batch, ChecksComeBeforeTheCounter) {
    struct Case {
        std::uint64_t millis;
        std::uint32_t count;
        std::uint64_t buffer_len;
        corvane::Status expected;
    };
    // Rows are ordered so that each check is seen winning over the later ones: the timestamp
    // first, then the count, then the buffer length. A count of 0 with no buffer is Ok, and kWrap
    // itself is still an allowed count.
    const Case cases[] = {
        {kV7Last + 1, 0, 0, corvane::Status::TimestampOutOfRange},
        {kV7Last + 1, kWrap + 1, 0, corvane::Status::TimestampOutOfRange},
        {0, 0, 0, corvane::Status::Ok},
        {kV7Last, kWrap + 1, 0, corvane::Status::CountTooLarge},
        {kV7Last, ~0u, ~std::uint64_t{0}, corvane::Status::CountTooLarge},
        // The largest count passes the count check and stops at the buffer check.
        {kV7Last, kWrap, std::uint64_t{kWrap} * 16 - 1, corvane::Status::BufferTooShort},
        {1, 4, 63, corvane::Status::BufferTooShort},
    };
    for (const auto& c : cases) {
        set_sequence(123, false);
        std::uint8_t byte = 0x5A;
        // Unlike the C export, this core call takes the buffer length explicitly. A single byte
        // stands in as the buffer so that any write shows up, and no row has room for even one
        // value.
        const auto r = corvane::new_v7_batch(c.millis, c.count, &byte, c.buffer_len);
        EXPECT_EQ(r.status, c.expected) << c.millis << " " << c.count << " " << c.buffer_len;
        // In every row, whatever the status, the counter stays at 123, the seed flag stays clear
        // and the byte is untouched.
        EXPECT_EQ(corvane_test::sequence(), 123u);
        EXPECT_FALSE(corvane_test::seeded());
        EXPECT_EQ(byte, 0x5A);
    }
}

// A run reserved at once and minted in pieces of uneven sizes holds the values the batch
// of the same reservation holds: the reservation alone moves the counter, and the pieces
// continue each other across the wrap.
TEST(V7Run, PiecesContinueTheReservedBatch) {
    const BatchCase cases[] = {
        {1'700'000'000'000, 40, kWrap - 20},
        {1'700'000'000'000, 40, kWrap - 9},  // the wrap falls between two pieces
        {kV7Last, 9, kWrap - 10},            // ends exactly at the wrap
        {5, 33, ~0u - 16},
    };
    // Piece sizes cycle 1, 7, 3, 16 and the last piece is clipped to what remains. For a count of
    // 40 the pieces are 1, 7, 3, 16, 1, 7, 3, 2.
    const std::uint32_t pieces[] = {1, 7, 3, 16};
    for (const auto& c : cases) {
        set_sequence(c.counter, true);
        std::vector<std::uint8_t> whole(c.count * 16);
        ASSERT_EQ(0u, uuid_new_v7_batch(c.millis, c.count, whole.data()));

        // Resetting to the same counter makes the run reserve exactly the counter values the batch
        // used, so the two outputs can be compared byte by byte.
        set_sequence(c.counter, true);
        corvane::V7Run run;
        ASSERT_TRUE(corvane::reserve_v7_run(c.millis, c.count, &run).ok());
        EXPECT_EQ(corvane_test::sequence(), c.counter + c.count);
        std::vector<std::uint8_t> pieced(c.count * 16);
        for (std::uint32_t start = 0, k = 0; start < c.count; ++k) {
            const std::uint32_t n = std::min(pieces[k % 4], c.count - start);
            ASSERT_TRUE(corvane::mint_v7_run(run, start, n, pieced.data() + 16 * start).ok());
            start += n;
        }
        // Minting the pieces must not touch the counter. Only the reservation moved it.
        EXPECT_EQ(corvane_test::sequence(), c.counter + c.count);
        for (std::uint32_t i = 0; i < c.count; ++i) {
            // Bytes 0..9 are time, version, counter and variant; the rest is random.
            EXPECT_TRUE(std::equal(whole.begin() + 16 * i, whole.begin() + 16 * i + 10, pieced.begin() + 16 * i))
                << c.counter << " value " << i;
            if (i > 0) {
                EXPECT_TRUE(less(&pieced[16 * (i - 1)], &pieced[16 * i])) << i;
            }
        }
    }
}

TEST(V7Run, LastMillisecondCannotCrossTheWrap) {
    set_sequence(kWrap - 3, true);
    corvane::V7Run run{};
    // The refused reservation still consumes the three values and leaves the counter at kWrap. A
    // second attempt then starts at field 1 and ends at field 3 without crossing the wrap.
    EXPECT_EQ(corvane::reserve_v7_run(kV7Last, 3, &run).status, corvane::Status::TimestampOutOfRange);
    EXPECT_EQ(corvane_test::sequence(), kWrap);
    EXPECT_TRUE(corvane::reserve_v7_run(kV7Last, 3, &run).ok());
}

// With a count of 0, a null buffer is allowed and status 0 is returned. The timestamp check (2)
// and the count check (4) still apply, and none of these calls moves the counter from 9.
TEST(Batches, ExportsTakeNoMemoryForCountZero) {
    set_sequence(9, true);
    EXPECT_EQ(0u, uuid_new_v7_batch(0, 0, nullptr));
    EXPECT_EQ(2u, uuid_new_v7_batch(kV7Last + 1, 0, nullptr));
    EXPECT_EQ(4u, uuid_new_v7_batch(0, kWrap + 1, nullptr));
    EXPECT_EQ(corvane_test::sequence(), 9u);
    EXPECT_EQ(0u, uuid_new_v6_batch(kV6Last, 0, nullptr));
    EXPECT_EQ(2u, uuid_new_v6_batch(kV6Last + 1, 0, nullptr));
}

TEST(V6Batch, SharesTheSingleValueTimestamp) {
    for (const std::uint64_t millis : {std::uint64_t{0}, std::uint64_t{1'700'000'000'123}, kV6Last}) {
        Bytes16 single{};
        ASSERT_EQ(0u, uuid_new_v6(millis, single.data()));
        std::vector<std::uint8_t> buf(300 * 16);
        ASSERT_EQ(0u, uuid_new_v6_batch(millis, 300, buf.data()));
        // Collecting the tails in a set and expecting exactly 300 entries catches any repeated
        // tail within the batch.
        std::set<std::string> tails;
        for (int i = 0; i < 300; ++i) {
            const std::uint8_t* u = buf.data() + 16 * i;
            EXPECT_EQ(0, std::memcmp(u, single.data(), 8)) << i;
            EXPECT_EQ(u[8] & 0xC0, 0x80);
            EXPECT_EQ(u[10] & 0x01, 0x01);
            tails.insert(to_hex(u + 8, 8));
        }
        EXPECT_EQ(tails.size(), 300u);
    }
}

// Threads minting single values and batches with one time at once: no counter value is
// handed out twice, and every batch is a contiguous, strictly increasing run.
TEST(V7, ConcurrentMintersNeverShareACounterValue) {
    constexpr int kThreads = 4, kRounds = 400;
    constexpr std::uint64_t kMillis = 1'700'000'000'000;
    // Starting at 0 makes the final counter equal to the number of values handed out. At most 4 *
    // 400 * 65 values are minted, far below kWrap, so fields never wrap and any repeated field is
    // a shared value.
    set_sequence(0, true);
    std::vector<std::vector<std::uint32_t>> fields(kThreads);
    // The outer vectors are sized before the threads start, and each thread writes only its own
    // slot, so the threads never write the same element.
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Seeding with the thread index makes each thread's batch sizes, from 1 to 64, the
            // same on every run.
            std::mt19937 rng(t);
            std::vector<std::uint8_t> buf;
            for (int round = 0; round < kRounds; ++round) {
                Bytes16 u{};
                if (uuid_new_v7(kMillis, u.data()) != 0) ++faults[t];
                fields[t].push_back(counter_field(u.data()));
                const std::uint32_t n = 1 + rng() % 64;
                buf.assign(n * 16, 0);
                if (uuid_new_v7_batch(kMillis, n, buf.data()) != 0) ++faults[t];
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::uint8_t* v = buf.data() + 16 * i;
                    fields[t].push_back(counter_field(v));
                    if (i > 0 && (counter_field(v) != counter_field(v - 16) + 1 || !less(v - 16, v))) ++faults[t];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<std::uint32_t> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(faults[t], 0) << "thread " << t;
        all.insert(all.end(), fields[t].begin(), fields[t].end());
    }
    std::sort(all.begin(), all.end());
    // After sorting, any value handed out twice sits next to its copy, and adjacent_find stops at
    // the first such pair.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(corvane_test::sequence(), all.size());
}

}  // namespace
