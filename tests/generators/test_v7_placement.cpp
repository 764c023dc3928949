// The v7 placing rule (v7_placement.hpp) that the batches and both database extensions
// follow: runs after a position for the clock, runs inside a given millisecond, and the
// carry at the counter's wrap.
#include <gtest/gtest.h>

#include <cstdint>

#include "facts.hpp"
#include "v7_placement.hpp"

namespace {

using corvane::V7Position;
using corvane::V7Run;

constexpr std::uint32_t kWrap = corvane_facts::COUNTER_SPACE;
constexpr std::uint32_t kTop = kWrap - 1;
constexpr std::uint64_t kLast = corvane_facts::V7_MAX_MILLIS;

// The 74-bit sort key (millisecond, counter field) of value i of a run.
struct Key {
    std::uint64_t millis;
    std::uint32_t counter;
    bool operator<(const Key& o) const { return millis < o.millis || (millis == o.millis && counter < o.counter); }
    bool operator==(const Key&) const = default;
};
Key key(const V7Run& run, std::uint32_t i) {
    return {run.unix_millis + (i < run.room ? 0 : 1), (run.first + i) % kWrap};
}

struct AfterCase {
    const char* what;
    V7Position last;
    std::uint64_t now;
    std::uint32_t count;
    bool placed;
    std::uint64_t millis;  // of the run
    std::uint32_t first;
    V7Position end;  // the position afterwards: the run's last value, or `last` when refused
};

TEST(V7PlaceAfter, Table) {
    const AfterCase cases[] = {
        {"the clock moved on", {1000, 41}, 1005, 1, true, 1005, 42, {1005, 42}},
        {"the same millisecond", {1000, 41}, 1000, 3, true, 1000, 42, {1000, 44}},
        {"the clock behind the last value", {1000, 41}, 900, 1, true, 1000, 42, {1000, 42}},
        {"the field wraps at the first value", {2000, kTop}, 2000, 1, true, 2001, 0, {2001, 0}},
        {"the field wraps under a later clock", {2000, kTop}, 2500, 1, true, 2500, 0, {2500, 0}},
        {"a run across the wrap", {3000, kTop - 2}, 3000, 5, true, 3000, kTop - 1, {3001, 2}},
        {"a run ending exactly at the wrap", {3000, kTop - 3}, 3000, 3, true, 3000, kTop - 2, {3000, kTop}},
        {"the whole field from any start", {4000, 12345}, 4000, kWrap, true, 4000, 12346, {4001, 12345}},
        {"a value in the last millisecond", {kLast - 5, 10}, kLast, 1, true, kLast, 11, {kLast, 11}},
        {"a run across the wrap into the last one", {kLast - 1, kTop - 1}, 0, 3, true, kLast - 1, kTop, {kLast, 1}},
        {"a run ending at the wrap of the last one", {kLast, kTop - 2}, kLast, 2, true, kLast, kTop - 1, {kLast, kTop}},
        {"a run across the wrap of the last one", {kLast, kTop - 2}, kLast, 3, false, 0, 0, {kLast, kTop - 2}},
        {"the field wraps at the last millisecond", {kLast, kTop}, kLast, 1, false, 0, 0, {kLast, kTop}},
        {"a clock past the range", {1000, 41}, kLast + 1, 1, false, 0, 0, {1000, 41}},
    };
    for (const auto& c : cases) {
        V7Position last = c.last;
        V7Run run{};
        EXPECT_EQ(corvane::place_v7_after(&last, c.now, c.count, &run), c.placed) << c.what;
        EXPECT_EQ(last.unix_millis, c.end.unix_millis) << c.what;
        EXPECT_EQ(last.counter, c.end.counter) << c.what;
        if (!c.placed) continue;
        EXPECT_EQ(run.unix_millis, c.millis) << c.what;
        EXPECT_EQ(run.first, c.first) << c.what;
        EXPECT_TRUE((Key{c.last.unix_millis, c.last.counter} < key(run, 0))) << c.what;
        EXPECT_TRUE((key(run, c.count - 1) == Key{last.unix_millis, last.counter})) << c.what;
        EXPECT_TRUE(key(run, 0) < key(run, c.count - 1) || c.count == 1) << c.what;
    }
}

// Runs of mixed sizes under a clock that jitters back and forth: each sorts after the one
// before, and the position never leads the clock by more than the wraps the runs took.
TEST(V7PlaceAfter, RisesAndFollowsAJitteringClock) {
    V7Position last{1'000'000, kTop - 1000};
    Key previous{0, 0};
    std::uint64_t clock = 1'000'000;
    std::uint64_t highest_clock = clock;
    std::uint64_t placed = 0;
    for (std::uint32_t i = 0; i < 20000; ++i) {
        clock = i % 7 == 0 ? clock - 3 : clock + (i % 5 == 0 ? 1 : 0);
        highest_clock = std::max(highest_clock, clock);
        const std::uint32_t count = 1 + (i * 2654435761u) % 300;
        V7Run run{};
        ASSERT_TRUE(corvane::place_v7_after(&last, clock, count, &run)) << i;
        ASSERT_TRUE(previous < key(run, 0)) << i;
        for (std::uint32_t k = 1; k < count; ++k) ASSERT_TRUE(key(run, k - 1) < key(run, k)) << i;
        previous = key(run, count - 1);
        placed += count;
    }
    // 1000 values before the first wrap, then one millisecond per 2^26 values.
    EXPECT_LE(last.unix_millis, highest_clock + 1 + placed / kWrap);
}

struct WithinCase {
    const char* what;
    std::uint32_t counter;
    std::uint32_t count;
    std::uint32_t first;
};

TEST(V7PlaceWithin, KeepsItsMillisecondAndRises) {
    const WithinCase cases[] = {
        {"after the last counter value", 41, 3, 42},
        {"ending exactly at the wrap", kTop - 2, 2, kTop - 1},
        {"not fitting before the wrap: from 0", kTop - 2, 3, 0},
        {"after the top value", kTop, 1, 0},
        {"the whole field", 12345, kWrap, 0},
        {"the whole field after the top value", kTop, kWrap, 0},
    };
    for (const std::uint64_t millis : {std::uint64_t{0}, std::uint64_t{1'700'000'000'000}, kLast}) {
        for (const auto& c : cases) {
            std::uint32_t counter = c.counter;
            const V7Run run = corvane::place_v7_within(&counter, millis, c.count);
            EXPECT_EQ(run.unix_millis, millis) << c.what;
            EXPECT_EQ(run.first, c.first) << c.what;
            EXPECT_GE(run.room, c.count) << c.what << ": no value leaves the millisecond";
            EXPECT_EQ(counter, c.first + c.count - 1) << c.what;
        }
    }
}

TEST(V7PlaceCarrying, CarriesBeyondTheWrapButNotPastTheRange) {
    struct Case {
        std::uint64_t millis;
        std::uint32_t first;
        std::uint32_t count;
        bool placed;
    };
    const Case cases[] = {
        {1000, kTop - 1, 3, true},    // two before the wrap, one in the next millisecond
        {kLast, kTop - 1, 2, true},   // ends at the wrap: nothing carried
        {kLast, kTop - 1, 3, false},  // would carry past the range
        {kLast, 0, kWrap, true},      // the whole field from 0
        {kLast, 1, kWrap, false},     // the whole field from 1 crosses the wrap
        {kLast - 1, 1, kWrap, true},  // which the millisecond before may carry
    };
    for (const auto& c : cases) {
        V7Run run{};
        EXPECT_EQ(corvane::place_v7_carrying(c.millis, c.first, c.count, &run), c.placed) << c.millis << " " << c.first;
        if (!c.placed) continue;
        const V7Position end = corvane::v7_run_end(run, c.count);
        EXPECT_TRUE((key(run, c.count - 1) == Key{end.unix_millis, end.counter}));
        EXPECT_EQ(corvane::v7_values_before_wrap(run, 0, c.count), std::min(run.room, c.count));
    }
}

}  // namespace
