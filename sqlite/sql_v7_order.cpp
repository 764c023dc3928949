// The extension's v7 order (sql_v7_order.hpp).
#include "sql_v7_order.hpp"

#include <atomic>

#include "core/sequence.hpp"
#include "core/sequence_state.hpp"
#include "core/uuid_constants.hpp"

namespace corvane::sql {
namespace {

constexpr std::uint32_t kCounterMask = kMaxV7Batch - 1;

// SQLite's mutex: the file runs inside one SQLite library, whose mutexes work on every
// platform it does, and links nothing for them. Null under SQLite's single-thread mode,
// where taking it does nothing.
std::atomic<sqlite3_mutex*> lock{nullptr};

// Guarded by the lock.
struct ClockOrder {
    std::uint64_t millis;   // of the last value of the clock handed out or reserved
    std::uint32_t counter;  // its counter field
    bool any;
};
ClockOrder clock_order{};
std::uint64_t reservations = 0;

class Locked {
public:
    Locked() noexcept : mutex_(lock.load(std::memory_order_acquire)) { sqlite3_mutex_enter(mutex_); }
    ~Locked() { sqlite3_mutex_leave(mutex_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// Takes back the last n counter values: the caller holds the lock and has seen that no
// reservation took any after them, and every v7 value of the extension reserves under it.
void return_counter_values(std::uint32_t n) noexcept { detail::sequence.fetch_sub(n, std::memory_order_relaxed); }

}  // namespace

bool init_v7_order() noexcept {
    if (lock.load(std::memory_order_acquire) != nullptr) return true;
    sqlite3_mutex* fresh = sqlite3_mutex_alloc(SQLITE_MUTEX_FAST);
    if (fresh == nullptr) return sqlite3_threadsafe() == 0;  // no mutexes at all: nothing to guard against
    sqlite3_mutex* expected = nullptr;
    if (!lock.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) sqlite3_mutex_free(fresh);
    return true;
}

GenerationResult reserve_v7(std::uint64_t unix_millis, std::uint32_t count, bool of_clock,
                            V7Reservation* out) noexcept {
    const Locked locked;
    const std::uint32_t first = reserve_sequence(count) + 1;
    std::uint64_t millis = unix_millis;
    if (of_clock && clock_order.any) {
        if (millis < clock_order.millis) millis = clock_order.millis;
        if (millis == clock_order.millis && (first & kCounterMask) <= clock_order.counter) ++millis;
    }
    const std::uint32_t room = v7_room_before_wrap(first);
    if (millis >= kV7TimeLimit || (room < count && !v7_wrap_can_carry(millis))) {
        return_counter_values(count);
        return {Status::TimestampOutOfRange, 0};
    }
    *out = {{millis, first, room}, count,          of_clock, ++reservations, clock_order.millis,
            clock_order.counter,   clock_order.any};
    if (of_clock) clock_order = {room < count ? millis + 1 : millis, (first + count - 1) & kCounterMask, true};
    return {};
}

void settle_v7(const V7Reservation& reservation, std::uint32_t used) noexcept {
    if (used >= reservation.count) return;
    const Locked locked;
    if (reservation.number != reservations) return;
    return_counter_values(reservation.count - used);
    ++reservations;  // a second give-back of the same reservation finds it no longer the last
    if (!reservation.of_clock) return;
    const V7Run& run = reservation.run;
    if (used == 0) {
        clock_order = {reservation.previous_millis, reservation.previous_counter, reservation.previous_any};
    } else {
        clock_order = {used > run.room ? run.unix_millis + 1 : run.unix_millis, (run.first + used - 1) & kCounterMask,
                       true};
    }
}

}  // namespace corvane::sql
