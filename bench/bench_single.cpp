// One UUID at a time against the one entropy call it cannot avoid.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>

#include "corvane.h"

namespace {

// The argument is the request size, 6 or 16 bytes from the registrations below; buf holds 16 so
// either fits, and each iteration is a single system call with no UUID work around it.
void getentropy_bytes(benchmark::State& state) {
    std::uint8_t buf[16];
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        if (getentropy(buf, n) != 0) state.SkipWithError("getentropy failed");
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(getentropy_bytes)->Arg(6)->Arg(16);

void new_v7(benchmark::State& state) {
    std::uint8_t out[16];
    // A fixed timestamp keeps any clock reading out of the loop, so only the v7 generation itself
    // is timed.
    std::uint64_t millis = 1'700'000'000'000;
    for (auto _ : state) {
        if (uuid_new_v7(millis, out) != 0) state.SkipWithError("uuid_new_v7 failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(new_v7);

void new_v4(benchmark::State& state) {
    std::uint8_t out[16];
    for (auto _ : state) {
        // Compared with getentropy_bytes above, this shows what a v4 adds beyond its entropy call.
        if (uuid_new_v4(out) != 0) state.SkipWithError("uuid_new_v4 failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(new_v4);

}  // namespace

BENCHMARK_MAIN();
