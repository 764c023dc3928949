// The entropy source, the clock and the generators when the operating system fails or
// lies. Runs under the LD_PRELOAD fault injector; its controls are found with dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "batch.hpp"
#include "clock.hpp"
#include "corvane.h"
#include "entropy.hpp"
#include "facts.hpp"
#include "hex.hpp"
#include "single_uuid.hpp"
#include "status.hpp"
#include "test_hooks.hpp"

namespace {

using corvane_test::counter_field;
using corvane_test::set_sequence;

// Controls exported by the preload library, found by name at run time. fail arms failures: the
// tests use at as the 1-based call that fails, count as how many fail with 0 meaning all later
// ones, and err and result as the errno and return value. clock mode 1 supplies sec and nsec as
// the reading, mode 2 makes the reading fail, and mode 0 resets.
struct Injector {
    void (*fail)(long at, long count, int err, int result);
    long (*lengths)(long* out, long capacity);
    void (*pattern)(int on);
    void (*pattern_bytes)(long offset, unsigned char* out, long n);
    void (*clock)(int mode, long long sec, long long nsec);
};

template <class F>
void find(F*& fn, const char* name) {
    // RTLD_DEFAULT searches the symbols already loaded into the process, so the pointer stays null
    // unless the preload library is present.
    fn = reinterpret_cast<F*>(dlsym(RTLD_DEFAULT, name));
}

class Faults : public ::testing::Test {
protected:
    // The ASSERT stops the test if any control is missing. The resets then give each test no
    // failures, no pattern and the real clock.
    void SetUp() override {
        find(inj.fail, "corvane_interpose_entropy_fail");
        find(inj.lengths, "corvane_interpose_entropy_lengths");
        find(inj.pattern, "corvane_interpose_entropy_pattern");
        find(inj.pattern_bytes, "corvane_interpose_pattern");
        find(inj.clock, "corvane_interpose_clock");
        ASSERT_TRUE(inj.fail && inj.lengths && inj.pattern && inj.pattern_bytes && inj.clock)
            << "run with LD_PRELOAD=libcorvane_interpose.so";
        inj.fail(0, 0, EIO, -1);
        inj.pattern(0);
        inj.clock(0, 0, 0);
    }
    void TearDown() override {
        // The guard skips the resets when SetUp found nothing. The commas run all three calls
        // under the one if.
        if (inj.fail) inj.fail(0, 0, EIO, -1), inj.pattern(0), inj.clock(0, 0, 0);
    }

    // The lengths of the recorded entropy requests, at most 64, shrunk to the count the injector
    // reports.
    std::vector<long> requested() {
        std::vector<long> v(64);
        v.resize(static_cast<std::size_t>(inj.lengths(v.data(), 64)));
        return v;
    }
    // The pattern bytes starting at offset n of the stream. The tests expect each fail() call to
    // restart the stream at offset 0.
    std::vector<std::uint8_t> stream(long offset, long n) {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
        inj.pattern_bytes(offset, v.data(), n);
        return v;
    }

    Injector inj{};
};

std::string entropy_text(std::int32_t code) {
    char buf[256];
    // The returned length must equal the length of the written text.
    const std::size_t n = corvane::format_entropy_error(code, buf, sizeof buf);
    EXPECT_EQ(n, std::strlen(buf));
    return buf;
}

// Requests are cut at 256 bytes, so 600 = 256 + 256 + 88 and 0 bytes makes no call. The extra last
// byte of buf must stay 0, so nothing is written past len.
TEST_F(Faults, FillIsCutInto256ByteCalls) {
    struct Case {
        std::uint64_t len;
        std::vector<long> calls;
    };
    const Case cases[] = {{0, {}}, {1, {1}}, {256, {256}}, {257, {256, 1}}, {600, {256, 256, 88}}};
    for (const auto& c : cases) {
        inj.fail(0, 0, EIO, -1);
        inj.pattern(1);
        std::vector<std::uint8_t> buf(c.len + 1, 0);
        EXPECT_EQ(corvane::fill_random(buf.data(), c.len), 0);
        EXPECT_EQ(requested(), c.calls) << c.len;
        EXPECT_TRUE(std::equal(buf.begin(), buf.end() - 1, stream(0, static_cast<long>(c.len)).begin()));
        EXPECT_EQ(buf.back(), 0);
    }
}

TEST_F(Faults, FillStopsAtTheFirstFailedCall) {
    // The second call fails once: its 256 bytes stay zero and no third call follows. The result is
    // -EIO.
    inj.fail(2, 1, EIO, -1);
    inj.pattern(1);
    std::vector<std::uint8_t> buf(600, 0);
    EXPECT_EQ(corvane::fill_random(buf.data(), buf.size()), -EIO);
    EXPECT_EQ(requested(), (std::vector<long>{256, 256}));
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 256, stream(0, 256).begin()));
    EXPECT_TRUE(std::all_of(buf.begin() + 256, buf.end(), [](auto b) { return b == 0; }));
}

TEST_F(Faults, EntropyErrorCodesAndTexts) {
    struct Case {
        int err, result;
        std::int32_t code;
        std::string text;
    };
    // A positive errno comes back negated. An errno of 0 or below gives 65537, and a result other
    // than -1 gives 65538. Each code has its own text.
    const Case cases[] = {
        {EACCES, -1, -EACCES, std::string(std::strerror(EACCES)) + " (os error 13)"},
        {EIO, -1, -EIO, std::string(std::strerror(EIO)) + " (os error 5)"},
        {0, -1, 65537, "errno: did not return a positive value"},
        {-5, -1, 65537, "errno: did not return a positive value"},
        {EIO, 1, 65538, "unexpected situation"},
        {EIO, -2, 65538, "unexpected situation"},
    };
    // Marked seeded, so new_v7 draws no seed and its first entropy call is the one that fails.
    set_sequence(10, true);
    for (const auto& c : cases) {
        inj.fail(1, 0, c.err, c.result);
        std::uint8_t buf[8];
        EXPECT_EQ(corvane::fill_random(buf, sizeof buf), c.code);
        EXPECT_EQ(entropy_text(c.code), c.text);

        // The same code reaches a v7 result and its message.
        Bytes16 u{};
        const auto r = corvane::new_v7(1, u.data());
        EXPECT_EQ(r.status, corvane::Status::RandomSourceFailed);
        EXPECT_EQ(r.entropy_code, c.code);
        char msg[256];
        corvane::format_generation_error(r, msg, sizeof msg);
        EXPECT_EQ(msg, "random source failed: " + c.text);
    }
}

// The returned length is always that of the whole text. A buffer of size n gets n - 1 characters
// and a terminator, and size 0 gets nothing. buf[size] must keep its '#' fill, so nothing is
// written past the given size.
TEST_F(Faults, OtherCodesAndCutTexts) {
    EXPECT_EQ(entropy_text(12345), "Unknown Error: 12345");
    EXPECT_EQ(entropy_text(0), "Unknown Error: 0");
    EXPECT_EQ(entropy_text(INT32_MIN), "Unknown Error: -2147483648");

    const std::string full = "random source failed: unexpected situation";
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{22}, std::size_t{30}, full.size() + 1}) {
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(corvane::format_generation_error({corvane::Status::RandomSourceFailed, 65538}, buf, size),
                  full.size());
        if (size > 0) {
            EXPECT_EQ(std::string(buf), full.substr(0, size - 1)) << size;
        }
        EXPECT_EQ(buf[size], '#') << size;
    }
}

TEST_F(Faults, GenerationErrorTexts) {
    struct Case {
        corvane::Status status;
        const char* text;
    };
    const Case cases[] = {
        {corvane::Status::TimestampOutOfRange, "unix millisecond timestamp must fit within 48 bits"},
        {corvane::Status::BufferTooShort, "output buffer is shorter than count * 16 bytes"},
        {corvane::Status::CountTooLarge, "batch count exceeds the 26-bit counter space (67108864 per call)"},
    };
    for (const auto& c : cases) {
        char buf[128];
        EXPECT_EQ(corvane::format_generation_error({c.status, 0}, buf, sizeof buf), std::strlen(c.text));
        EXPECT_STREQ(buf, c.text);
    }
}

// Each generator asks for its random bytes in one call: 16 for v4, 8 for v6 and 6 for v7. When
// that call fails the result is 1 and all 16 output bytes keep their 0x5A fill.
TEST_F(Faults, FailedSingleGeneratorsLeaveOutUntouched) {
    struct Case {
        const char* name;
        std::uint32_t (*mint)(std::uint8_t*);
        long bytes;
    };
    const Case cases[] = {
        {"v4", [](std::uint8_t* o) { return uuid_new_v4(o); }, 16},
        {"v6", [](std::uint8_t* o) { return uuid_new_v6(1'700'000'000'000, o); }, 8},
        {"v7", [](std::uint8_t* o) { return uuid_new_v7(1'700'000'000'000, o); }, 6},
    };
    set_sequence(10, true);
    for (const auto& c : cases) {
        inj.fail(1, 0, EIO, -1);
        Bytes16 u;
        u.fill(0x5A);
        EXPECT_EQ(c.mint(u.data()), 1u) << c.name;
        EXPECT_TRUE(std::all_of(u.begin(), u.end(), [](auto b) { return b == 0x5A; })) << c.name;
        EXPECT_EQ(requested(), std::vector<long>{c.bytes}) << c.name;
    }
}

TEST_F(Faults, RandomBitsLandWhereTheyBelong) {
    inj.pattern(1);
    set_sequence(10, true);
    Bytes16 u{};
    ASSERT_EQ(uuid_new_v4(u.data()), 0u);
    auto r = stream(0, 16);
    // v4 is the 16 stream bytes with version 4 forced into byte 6 and the variant into byte 8.
    r[6] = static_cast<std::uint8_t>(0x40 | (r[6] & 0x0F));
    r[8] = static_cast<std::uint8_t>(0x80 | (r[8] & 0x3F));
    EXPECT_EQ(to_hex(u.data()), to_hex(r.data()));

    inj.fail(0, 0, EIO, -1);
    ASSERT_EQ(uuid_new_v7(42, u.data()), 0u);
    // v7 takes its 6 random bytes as bytes 10..15.
    EXPECT_EQ(to_hex(u.data() + 10, 6), to_hex(stream(0, 6).data(), 6));

    inj.fail(0, 0, EIO, -1);
    ASSERT_EQ(uuid_new_v6(42, u.data()), 0u);
    r = stream(0, 8);
    // v6 maps its 8 random bytes as follows: byte 8 gets variant bits over r[0], byte 9 gets r[1],
    // byte 10 gets r[2] with its lowest bit set, and bytes 11..15 get r[3..7].
    EXPECT_EQ(u[8], 0x80 | (r[0] & 0x3F));
    EXPECT_EQ(u[9], r[1]);
    EXPECT_EQ(u[10], r[2] | 0x01);
    EXPECT_EQ(to_hex(u.data() + 11, 5), to_hex(r.data() + 3, 5));
}

// 100 v7 values need 600 random bytes, requested as 256, 256 and 88. Value i takes stream bytes
// 6i..6i+5, and its counter is 501 + i after a start at 500. 100 v6 values need 800, requested as
// 256 × 3 + 32.
TEST_F(Faults, BatchesExpandTheirRandomBytesInPlace) {
    inj.pattern(1);
    set_sequence(500, true);
    constexpr std::uint32_t n = 100;
    std::vector<std::uint8_t> buf(n * 16);
    ASSERT_EQ(uuid_new_v7_batch(7, n, buf.data()), 0u);
    EXPECT_EQ(requested(), (std::vector<long>{256, 256, 88}));
    const auto r7 = stream(0, 6 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(to_hex(buf.data() + 16 * i + 10, 6), to_hex(r7.data() + 6 * i, 6)) << i;
        EXPECT_EQ(counter_field(buf.data() + 16 * i), 501 + i);
    }

    inj.fail(0, 0, EIO, -1);
    ASSERT_EQ(uuid_new_v6_batch(7, n, buf.data()), 0u);
    EXPECT_EQ(requested(), (std::vector<long>{256, 256, 256, 32}));
    const auto r6 = stream(0, 8 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* u = buf.data() + 16 * i;
        const std::uint8_t* r = r6.data() + 8 * i;
        EXPECT_EQ(u[8], 0x80 | (r[0] & 0x3F)) << i;
        EXPECT_EQ(u[10], r[2] | 0x01) << i;
        EXPECT_EQ(to_hex(u + 11, 5), to_hex(r + 3, 5)) << i;
    }
}

// A v7 call whose random bytes fail still takes its counter value, so c is a + 2.
TEST_F(Faults, FailedV7StillUsesUpItsCounterValues) {
    set_sequence(1000, true);
    Bytes16 a{}, b{}, c{};
    ASSERT_EQ(uuid_new_v7(9, a.data()), 0u);
    inj.fail(1, 1, EIO, -1);
    EXPECT_EQ(uuid_new_v7(9, b.data()), 1u);
    ASSERT_EQ(uuid_new_v7(9, c.data()), 0u);
    EXPECT_EQ(counter_field(c.data()), counter_field(a.data()) + 2);

    // A failed batch of 50 uses up all 50, and leaves the front of its buffer random.
    inj.fail(2, 1, EIO, -1);
    inj.pattern(1);
    std::vector<std::uint8_t> buf(50 * 16, 0);
    const auto r = corvane::new_v7_batch(9, 50, buf.data(), buf.size());
    EXPECT_EQ(r.status, corvane::Status::RandomSourceFailed);
    EXPECT_EQ(r.entropy_code, -EIO);
    EXPECT_EQ(requested(), (std::vector<long>{256, 44}));
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 256, stream(0, 256).begin()));
    inj.pattern(0);
    ASSERT_EQ(uuid_new_v7(9, a.data()), 0u);
    EXPECT_EQ(counter_field(a.data()), counter_field(c.data()) + 51);

    inj.fail(1, 0, EIO, -1);
    EXPECT_EQ(uuid_new_v6_batch(9, 50, buf.data()), 1u);
}

// Unseeded, the first call requests 4 seed bytes before its 6 random bytes. The seed is those
// bytes read little-endian and masked to 9 bits (0..511), and the first value gets seed + 1.
TEST_F(Faults, SeedIsFourLittleEndianBytesCutTo9Bits) {
    set_sequence(0, false);
    inj.pattern(1);
    Bytes16 u{};
    ASSERT_EQ(uuid_new_v7(9, u.data()), 0u);
    EXPECT_EQ(requested(), (std::vector<long>{4, 6}));
    const auto s = stream(0, 4);
    const std::uint32_t seed = (s[0] | s[1] << 8 | s[2] << 16 | static_cast<std::uint32_t>(s[3]) << 24) & 0x1FF;
    EXPECT_EQ(counter_field(u.data()), seed + 1);
}

// The failed 4-byte seed request returns no error and is not repeated. The counter simply
// continues from 0, and later calls request only their random bytes: 6, 6, then 12 for a batch of
// 2.
TEST_F(Faults, FailedSeedingIsNotReportedNorRetried) {
    set_sequence(0, false);
    inj.fail(1, 1, EIO, -1);
    Bytes16 u{};
    ASSERT_EQ(uuid_new_v7(9, u.data()), 0u);
    EXPECT_EQ(counter_field(u.data()), 1u);
    ASSERT_EQ(uuid_new_v7(9, u.data()), 0u);
    EXPECT_EQ(counter_field(u.data()), 2u);
    std::vector<std::uint8_t> buf(2 * 16);
    ASSERT_EQ(uuid_new_v7_batch(9, 2, buf.data()), 0u);
    EXPECT_EQ(counter_field(buf.data()), 3u);
    EXPECT_EQ(requested(), (std::vector<long>{4, 6, 6, 12}));
}

TEST_F(Faults, OutOfRangeReadsNothing) {
    // Left unseeded, so that even a seed draw would show in requested(), which must stay empty.
    set_sequence(0, false);
    Bytes16 u{};
    std::vector<std::uint8_t> buf(3 * 16);
    using corvane_facts::COUNTER_SPACE, corvane_facts::V6_MAX_MILLIS, corvane_facts::V7_MAX_MILLIS;
    EXPECT_EQ(uuid_new_v6(V6_MAX_MILLIS + 1, u.data()), 2u);
    EXPECT_EQ(uuid_new_v6_batch(V6_MAX_MILLIS + 1, 3, buf.data()), 2u);
    EXPECT_EQ(uuid_new_v7(V7_MAX_MILLIS + 1, u.data()), 2u);
    EXPECT_EQ(uuid_new_v7_batch(V7_MAX_MILLIS + 1, 3, buf.data()), 2u);
    EXPECT_EQ(corvane::new_v7_batch(0, 3, buf.data(), 47).status, corvane::Status::BufferTooShort);
    set_sequence(corvane_test::sequence(), true);
    // Counter values S + 1..S + 3 would reach COUNTER_SPACE, and with the timestamp already at its
    // maximum the batch is refused with 2.
    set_sequence(COUNTER_SPACE - 3, true);
    EXPECT_EQ(uuid_new_v7_batch(V7_MAX_MILLIS, 3, buf.data()), 2u);
    EXPECT_EQ(requested(), std::vector<long>{});
}

TEST_F(Faults, ClockReadings) {
    struct Case {
        int mode;
        long long sec, nsec;
        bool ok;
        std::uint64_t millis;
    };
    // A negative second rounds down to 0 ms. Nanoseconds outside 0..999,999,999 are rejected, and
    // a failed reading returns false. Partial milliseconds are dropped: 1 s + 999,999,999 ns gives
    // 1999.
    const Case cases[] = {
        {1, -1, 500'000'000, true, 0},  // 1969-12-31T23:59:59.5Z
        {1, -86'400'000, 0, true, 0},
        {1, 0, 0, true, 0},
        {1, 1, 999'999'999, true, 1999},
        {1, 1'700'000'000, 123'456'789, true, 1'700'000'000'123},
        {1, 5, 1'500'000'000, false, 0},
        {1, 5, 1'000'000'000, false, 0},
        {1, 5, -1, false, 0},
        {2, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        inj.clock(c.mode, c.sec, c.nsec);
        // The 77 sentinel is checked only when the reading succeeds.
        std::uint64_t millis = 77;
        EXPECT_EQ(corvane::now_unix_millis(&millis), c.ok) << c.sec << ":" << c.nsec;
        if (c.ok) {
            EXPECT_EQ(millis, c.millis) << c.sec << ":" << c.nsec;
        }
    }
}

}  // namespace
