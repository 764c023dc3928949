// The per-thread pools of random bytes (sql_random.hpp), and the one platform question they
// ask: is this still the process that filled the pool?
#include "sql_random.hpp"

#include <atomic>
#include <cstring>

#include "core/entropy.hpp"

#if !defined(_WIN32)
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvane::sql {
namespace {

// One read of the operating system's source: getentropy's most.
constexpr std::size_t kPoolSize = 256;

// Zero-initialised per thread, with nothing to destroy: an empty pool of no process. It
// lives in the thread's own storage, which goes when the thread ends.
struct Pool {
    std::uint64_t owner;  // the process_key() of its filling; never 0 once filled
    std::size_t left;     // unused bytes, the last `left` of `bytes`
    std::uint8_t bytes[kPoolSize];
};
thread_local Pool pool;

#if defined(_WIN32)
// Windows has no fork.
std::uint64_t process_key() noexcept { return 1; }
#else
// A key that changes in a forked child, so that a pool the child inherits from the thread
// that forked is never served there. On Linux (4.14 and later) it is a word of a page the
// kernel zeroes in a child (MADV_WIPEONFORK), which a fork handler zeroes too: an emulator
// such as qemu-user may accept the advice without acting on it. The first look at a
// zeroed word gives it a key above every key of the process's line, as the counter of
// keys is inherited and only grows. Elsewhere, or when the page cannot be had, the process
// id, read on every take.
std::atomic<std::uint64_t> keys_given{0};
constexpr std::uintptr_t kNoPage = 1;
std::atomic<std::uintptr_t> wiped_page{0};  // 0: not yet tried; kNoPage: the process id serves

// The page's one word, which nothing else addresses.
std::atomic<std::uint64_t>* key_word(std::uintptr_t page) noexcept {
    return reinterpret_cast<std::atomic<std::uint64_t>*>(page);
}

#if defined(MADV_WIPEONFORK)
void forget_key_in_child() noexcept {
    const std::uintptr_t page = wiped_page.load(std::memory_order_relaxed);
    if (page != 0 && page != kNoPage) key_word(page)->store(0, std::memory_order_relaxed);
}
#endif

std::uintptr_t map_wiped_page() noexcept {
    std::uintptr_t page = kNoPage;
#if defined(MADV_WIPEONFORK)
    const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
        if (::madvise(p, size, MADV_WIPEONFORK) == 0 && ::pthread_atfork(nullptr, nullptr, forget_key_in_child) == 0) {
            page = reinterpret_cast<std::uintptr_t>(p);
        } else {
            ::munmap(p, size);
        }
    }
#endif
    std::uintptr_t expected = 0;
    if (!wiped_page.compare_exchange_strong(expected, page, std::memory_order_acq_rel)) {
        // Another thread was first: its choice stands, and the fork handler this thread
        // registered zeroes that page's word as well as its own would.
#if defined(MADV_WIPEONFORK)
        if (page != kNoPage) ::munmap(reinterpret_cast<void*>(page), static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
#endif
        page = expected;
    }
    return page;
}

std::uint64_t process_key() noexcept {
    std::uintptr_t page = wiped_page.load(std::memory_order_acquire);
    if (page == 0) [[unlikely]]
        page = map_wiped_page();
    if (page == kNoPage) return static_cast<std::uint64_t>(::getpid());
    auto* word = key_word(page);
    std::uint64_t key = word->load(std::memory_order_relaxed);
    if (key == 0) [[unlikely]] {
        const std::uint64_t fresh = keys_given.fetch_add(1, std::memory_order_relaxed) + 1;
        key = word->compare_exchange_strong(key, fresh, std::memory_order_relaxed) ? fresh : key;
    }
    return key;
}
#endif

}  // namespace

std::int32_t take_random(std::uint8_t* out, std::size_t n) noexcept {
    Pool& p = pool;
    const std::uint64_t key = process_key();
    if (p.owner != key || p.left < n) {
        // What is left is too little for the value, or another process's: it is dropped,
        // never handed out.
        p.left = 0;
        if (const std::int32_t code = fill_random(p.bytes, kPoolSize); code != 0) return code;
        p.owner = key;
        p.left = kPoolSize;
    }
    std::memcpy(out, p.bytes + (kPoolSize - p.left), n);
    p.left -= n;
    return 0;
}

}  // namespace corvane::sql
