// Checks postgres/v7_order.hpp, the placing of each run of v7 values after the last one
// handed out: run by test_order.py, which compiles it. Prints each failed check.
#include <cstdint>
#include <cstdio>

#include "postgres/v7_order.hpp"

using corvane::V7Run;
using corvane::pg::next_v7_run;
using corvane::pg::V7Position;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("failed: %s\n", what);
        ++failures;
    }
}

// The 80-bit sort key (millisecond, counter field) of value i of a run.
struct Key {
    std::uint64_t millis;
    std::uint32_t counter;
};
Key key(const V7Run& run, std::uint32_t i) {
    return {run.unix_millis + (i < run.room ? 0 : 1), (run.first + i) & corvane::pg::kCounterMask};
}
bool below(Key a, Key b) { return a.millis < b.millis || (a.millis == b.millis && a.counter < b.counter); }

}  // namespace

int main() {
    constexpr std::uint32_t kWrap = corvane::kMaxV7Batch;
    V7Run run{};

    // The clock moves on: its millisecond, the counter runs on.
    V7Position last{1000, 41};
    check(next_v7_run(&last, 1005, 1, &run), "a value at a later millisecond");
    check(run.unix_millis == 1005 && run.first == 42, "the clock's millisecond, the next counter value");
    check(last.unix_millis == 1005 && last.counter == 42, "the position moves to the value");

    // The clock steps back: the last value's millisecond stays, the counter still rises.
    check(next_v7_run(&last, 900, 1, &run), "a value when the clock stepped back");
    check(run.unix_millis == 1005 && run.first == 43, "the last millisecond, the next counter value");

    // A time of 0 (a caller with a time of its own) takes only counter values.
    check(next_v7_run(&last, 0, 3, &run), "a run for a caller's own time");
    check(run.first == 44 && last.counter == 46 && last.unix_millis == 1005, "three counter values taken");

    // The counter field wraps to 0 between two values: the next millisecond.
    last = {2000, kWrap - 1};
    check(next_v7_run(&last, 2000, 1, &run), "a value after the wrap");
    check(run.unix_millis == 2001 && run.first == 0, "the wrap moves to the next millisecond");
    last = {2000, kWrap - 1};
    check(next_v7_run(&last, 2500, 1, &run) && run.unix_millis == 2500, "a later clock needs no push");

    // A run that crosses the wrap: its later values go to the next millisecond, and the
    // position with them, so that a value after the run still sorts after it.
    last = {3000, kWrap - 3};
    check(next_v7_run(&last, 3000, 5, &run), "a run across the wrap");
    check(run.first == kWrap - 2 && run.room == 2, "two values before the wrap");
    check(last.unix_millis == 3001 && last.counter == 2, "the position is the run's last value");
    for (std::uint32_t i = 0; i + 1 < 5; ++i) check(below(key(run, i), key(run, i + 1)), "the run rises");
    const Key end = key(run, 4);
    check(next_v7_run(&last, 2999, 1, &run) && below(end, key(run, 0)), "the next value sorts after the run");

    // A whole counter space at once, from any start.
    last = {4000, 12345};
    check(next_v7_run(&last, 4000, kWrap, &run), "a run of 2^26 values");
    check(below(key(run, 0), key(run, kWrap - 1)) && last.unix_millis == 4001, "it rises into the next ms");

    // The end of the range: what would need a millisecond past it is refused, untouched.
    constexpr std::uint64_t kLast = corvane::kV7TimeLimit - 1;
    last = {kLast, 10};
    check(next_v7_run(&last, kLast, 1, &run) && run.unix_millis == kLast, "a value in the last millisecond");
    last = {kLast, kWrap - 1};
    check(!next_v7_run(&last, kLast, 1, &run), "no value past the last millisecond");
    check(last.unix_millis == kLast && last.counter == kWrap - 1, "a refusal leaves the position");
    last = {kLast, kWrap - 2};
    check(!next_v7_run(&last, 0, 3, &run), "no run across the wrap of the last millisecond");
    last = {kLast - 1, kWrap - 2};
    check(next_v7_run(&last, 0, 3, &run) && last.unix_millis == kLast, "a run across the wrap into the last one");

    // Many runs of mixed sizes and clocks that jitter back and forth: each run sorts after the last.
    last = {1'000'000, kWrap - 1000};
    Key previous{0, 0};
    std::uint64_t clock = 1'000'000;
    for (std::uint32_t i = 0; i < 20000; ++i) {
        clock = i % 7 == 0 ? clock - 3 : clock + (i % 5 == 0 ? 1 : 0);
        const std::uint32_t count = 1 + (i * 2654435761u) % 300;
        check(next_v7_run(&last, clock, count, &run), "a run of the jittering clock");
        check(below(previous, key(run, 0)), "a run sorts after the one before");
        previous = key(run, count - 1);
        if (failures > 10) break;
    }

    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
