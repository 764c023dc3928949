// The state of the v7 placing rule: the last value of the clock placed, and the counter of
// the values minted at a caller's time. Preloaded, it lives in the server's shared memory,
// made by the postmaster before any backend starts, and a spinlock guards the few
// instructions that move it: every backend then hands out clock values after any value of
// the clock already returned in any session. Nothing is saved: a restart starts again from
// the clock. Without preloading, each backend keeps its own, and the order holds within it.
#include "v7_state.hpp"

#include "core/sequence.hpp"
#include "pg.hpp"
#include "values.hpp"

namespace corvane::pg {
namespace {

struct V7State {
    V7Position clock;
    std::uint32_t given;
};

struct SharedState {
    slock_t lock;
    V7State state;
};

SharedState* shared = nullptr;
V7State local;
bool local_ready = false;

shmem_startup_hook_type previous_startup = nullptr;
#if PG_VERSION_NUM >= 150000
shmem_request_hook_type previous_request = nullptr;
#endif

// Each counter starts at a random 0..511, so that its first value's field lies from 1 to 512.
V7State seeded_state() noexcept { return {{0, random_v7_seed()}, random_v7_seed()}; }

void ask_for_memory() { RequestAddinShmemSpace(MAXALIGN(sizeof(SharedState))); }

#if PG_VERSION_NUM >= 150000
void on_shmem_request() {
    if (previous_request != nullptr) previous_request();
    ask_for_memory();
}
#endif

void on_shmem_startup() {
    if (previous_startup != nullptr) previous_startup();
    LWLockAcquire(AddinShmemInitLock, LW_EXCLUSIVE);
    bool found = false;
    shared = static_cast<SharedState*>(ShmemInitStruct("corvane v7 state", sizeof(SharedState), &found));
    if (!found) {
        SpinLockInit(&shared->lock);
        shared->state = seeded_state();
    }
    LWLockRelease(AddinShmemInitLock);
}

V7State& backend_state() {
    if (!local_ready) {
        local = seeded_state();
        local_ready = true;
    }
    return local;
}

}  // namespace

void request_shared_state() {
    if (!process_shared_preload_libraries_in_progress) return;
#if PG_VERSION_NUM >= 150000
    previous_request = shmem_request_hook;
    shmem_request_hook = on_shmem_request;
#else
    ask_for_memory();
#endif
    previous_startup = shmem_startup_hook;
    shmem_startup_hook = on_shmem_startup;
}

V7Run place_clock_values(const char* function, std::uint32_t count) {
    const std::uint64_t now = clock_millis(function);
    V7Run run;
    bool placed;
    if (shared != nullptr) {
        SpinLockAcquire(&shared->lock);
        placed = place_v7_after(&shared->state.clock, now, count, &run);
        SpinLockRelease(&shared->lock);
    } else {
        placed = place_v7_after(&backend_state().clock, now, count, &run);
    }
    if (!placed)
        ereport(ERROR, (errcode(ERRCODE_DATETIME_FIELD_OVERFLOW),
                        errmsg("%s: the clock's values would need a millisecond past the v7 range", function)));
    return run;
}

V7Run place_given_values(std::uint64_t unix_millis, std::uint32_t count) {
    if (shared == nullptr) return place_v7_within(&backend_state().given, unix_millis, count);
    SpinLockAcquire(&shared->lock);
    const V7Run run = place_v7_within(&shared->state.given, unix_millis, count);
    SpinLockRelease(&shared->lock);
    return run;
}

}  // namespace corvane::pg
