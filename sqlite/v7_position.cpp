// The extension's v7 state and its lock (v7_position.hpp).
#include "v7_position.hpp"

#include <atomic>

#include "core/sequence.hpp"
#include "sql_api.hpp"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace corvane::sql {
namespace {

// SQLite's mutex: the file runs inside one SQLite library, whose mutexes work on every
// platform it does, and links nothing for them. Null under SQLite's single-thread mode,
// where taking it does nothing. Set once, before any function of the file is registered.
std::atomic<sqlite3_mutex*> lock{nullptr};

// Guarded by the lock.
struct State {
    V7Position clock;
    std::uint32_t given;
    bool seeded;
};
State state{};

class Locked {
public:
    Locked() noexcept : mutex_(lock.load(std::memory_order_acquire)) { sqlite3_mutex_enter(mutex_); }
    ~Locked() { sqlite3_mutex_leave(mutex_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// The caller holds the lock.
void seed_on_first_use() noexcept {
    if (state.seeded) [[likely]]
        return;
    state.clock = {0, random_v7_seed()};
    state.given = random_v7_seed();
    state.seeded = true;
}

#if !defined(_WIN32)
// A child has only the thread that forked: a lock another thread held at the fork would
// stay held there for good. So the fork waits for the lock, and both sides let it go.
void take_lock_for_fork() noexcept { sqlite3_mutex_enter(lock.load(std::memory_order_relaxed)); }
void release_lock_after_fork() noexcept { sqlite3_mutex_leave(lock.load(std::memory_order_relaxed)); }
#endif

}  // namespace

bool make_v7_lock() noexcept {
    sqlite3_mutex* made = sqlite3_mutex_alloc(SQLITE_MUTEX_FAST);
    if (made == nullptr) return sqlite3_threadsafe() == 0;  // no mutexes at all: nothing to guard against
    lock.store(made, std::memory_order_release);
#if !defined(_WIN32)
    if (::pthread_atfork(take_lock_for_fork, release_lock_after_fork, release_lock_after_fork) != 0) return false;
#endif
    return true;
}

bool place_clock_values(std::uint64_t now, std::uint32_t count, V7Run* run) noexcept {
    const Locked locked;
    seed_on_first_use();
    return place_v7_after(&state.clock, now, count, run);
}

V7Run place_given_values(std::uint64_t unix_millis, std::uint32_t count) noexcept {
    const Locked locked;
    seed_on_first_use();
    return place_v7_within(&state.given, unix_millis, count);
}

}  // namespace corvane::sql
