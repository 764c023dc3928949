// Batches of 1,000,000 against the rate getentropy itself allows in 256-byte calls at
// 6 (v7) or 8 (v6) random bytes per UUID.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "corvane.h"

namespace {

constexpr std::uint32_t kCount = 1'000'000;

// The buffer is touched once beforehand so neither side pays for first-touch page faults.
std::vector<std::uint8_t>& buffer() {
    static std::vector<std::uint8_t> buf(std::size_t{kCount} * 16, 1);
    return buf;
}

void getentropy_chunks(benchmark::State& state) {
    auto& buf = buffer();
    const std::size_t total = std::size_t{kCount} * static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < total; pos += 256) {
            const std::size_t n = total - pos < 256 ? total - pos : 256;
            if (getentropy(buf.data() + pos, n) != 0) state.SkipWithError("getentropy failed");
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(getentropy_chunks)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void v7_batch(benchmark::State& state) {
    auto& buf = buffer();
    for (auto _ : state) {
        if (uuid_new_v7_batch(1'700'000'000'000, kCount, buf.data()) != 0) state.SkipWithError("batch failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(v7_batch)->Unit(benchmark::kMillisecond);

void v6_batch(benchmark::State& state) {
    auto& buf = buffer();
    for (auto _ : state) {
        if (uuid_new_v6_batch(1'700'000'000'000, kCount, buf.data()) != 0) state.SkipWithError("batch failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(v6_batch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
