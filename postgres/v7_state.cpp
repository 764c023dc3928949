// The position of the last v7 value handed out. Preloaded, it lives in the server's shared
// memory, made by the postmaster before any backend starts, and a spinlock guards the few
// instructions that move it: every backend then hands out values after any value already
// returned in any session. Nothing is saved: a restart starts again from the clock.
// Without preloading, each backend keeps its own, and the order holds within it.
#include "v7_state.hpp"

#include "core/entropy.hpp"
#include "pg.hpp"
#include "v7_order.hpp"

namespace corvane::pg {
namespace {

struct SharedPosition {
    slock_t lock;
    V7Position last;
};

SharedPosition* shared = nullptr;
V7Position local{0, 0};
bool local_ready = false;

shmem_startup_hook_type previous_startup = nullptr;
#if PG_VERSION_NUM >= 150000
shmem_request_hook_type previous_request = nullptr;
#endif

// Where the counter starts: a random 0..511, as the core's counter is seeded, so that the
// first value's field lies from 1 to 512; 0 when the random source fails.
V7Position first_position() noexcept {
    std::uint8_t b[2];
    if (fill_random(b, sizeof b) != 0) return {0, 0};
    return {0, (static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8) & 0x1FF};
}

void ask_for_memory() { RequestAddinShmemSpace(MAXALIGN(sizeof(SharedPosition))); }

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
    shared = static_cast<SharedPosition*>(ShmemInitStruct("corvane v7 position", sizeof(SharedPosition), &found));
    if (!found) {
        SpinLockInit(&shared->lock);
        shared->last = first_position();
    }
    LWLockRelease(AddinShmemInitLock);
}

}  // namespace

void request_shared_position() {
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

bool shared_position() noexcept { return shared != nullptr; }

void reserve_v7(const char* function, std::uint64_t now, std::uint32_t count, V7Run* run) {
    bool reserved;
    if (shared != nullptr) {
        SpinLockAcquire(&shared->lock);
        reserved = next_v7_run(&shared->last, now, count, run);
        SpinLockRelease(&shared->lock);
    } else {
        if (!local_ready) {
            local = first_position();
            local_ready = true;
        }
        reserved = next_v7_run(&local, now, count, run);
    }
    if (!reserved)
        ereport(ERROR, (errcode(ERRCODE_DATETIME_FIELD_OVERFLOW),
                        errmsg("%s: the values would need a millisecond past the v7 range", function)));
}

}  // namespace corvane::pg
