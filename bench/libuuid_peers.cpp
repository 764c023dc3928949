// Peers that Debian ships: util-linux's libuuid, random (v4) and time-based (v1).
// A file of its own, since libuuid's header declares a uuid_variant of its own too.
#include <benchmark/benchmark.h>
#include <uuid/uuid.h>

namespace {

void libuuid_generate_random(benchmark::State& state) {
    uuid_t out;
    for (auto _ : state) {
        uuid_generate_random(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(libuuid_generate_random);

void libuuid_generate_time(benchmark::State& state) {
    uuid_t out;
    for (auto _ : state) {
        uuid_generate_time(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(libuuid_generate_time);

}  // namespace
