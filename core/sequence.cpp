// The process-wide v7 sequence counter and its one-time seeding.
#include "sequence.hpp"

#include "entropy.hpp"
#include "sequence_state.hpp"
#include "v7_placement.hpp"

namespace corvane {

namespace detail {
std::atomic<std::uint32_t> sequence{0};
std::atomic<std::uint8_t> sequence_seeded{0};
}  // namespace detail

namespace {

// Adds a random 0..511 to the counter, once per process. The seed is added rather than
// stored so that values other threads take meanwhile are never handed out again; a
// failed read adds nothing and is not retried.
[[gnu::noinline, gnu::cold]] void seed_sequence() noexcept {
    std::uint8_t expected = 0;
    if (!detail::sequence_seeded.compare_exchange_strong(expected, 1, std::memory_order_relaxed)) return;
    detail::sequence.fetch_add(random_v7_seed(), std::memory_order_relaxed);
}

}  // namespace

std::uint32_t random_v7_seed() noexcept {
    std::uint8_t b[4];
    if (fill_random(b, sizeof b) != 0) return 0;
    return (static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24) &
           kV7SeedMask;
}

std::uint32_t reserve_sequence(std::uint32_t n) noexcept {
    // Nothing is published through the flag or the counter, so relaxed order suffices.
    if (detail::sequence_seeded.load(std::memory_order_relaxed) == 0) [[unlikely]]
        seed_sequence();
    return detail::sequence.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace corvane
