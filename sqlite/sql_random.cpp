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
// that forked is never served there: a word that a fork handler zeroes in the child. On
// Linux (4.14 and later) the word lies in a page the kernel zeroes there too
// (MADV_WIPEONFORK), which also holds for a child made without the handlers (glibc's
// _Fork); where the advice is refused, or unknown, it is a word of the file's own. The
// first look at a zeroed word gives it a key above every key of the process's line, as
// the counter of keys is inherited and only grows: 0 is never a key.
std::atomic<std::uint64_t> keys_given{0};
std::atomic<std::uint64_t> own_word{0};
// Set once, with the fork handler in place, before any function of the file is registered.
std::atomic<std::atomic<std::uint64_t>*> key_word{nullptr};

void forget_key_in_child() noexcept { key_word.load(std::memory_order_relaxed)->store(0, std::memory_order_relaxed); }

std::atomic<std::uint64_t>* wiped_word() noexcept {
#if defined(MADV_WIPEONFORK)
    const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* page = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return &own_word;
    if (::madvise(page, size, MADV_WIPEONFORK) == 0) return static_cast<std::atomic<std::uint64_t>*>(page);
    ::munmap(page, size);
#endif
    return &own_word;
}

std::uint64_t process_key() noexcept {
    std::atomic<std::uint64_t>* word = key_word.load(std::memory_order_acquire);
    std::uint64_t key = word->load(std::memory_order_relaxed);
    if (key == 0) [[unlikely]] {
        const std::uint64_t fresh = keys_given.fetch_add(1, std::memory_order_relaxed) + 1;
        key = word->compare_exchange_strong(key, fresh, std::memory_order_relaxed) ? fresh : key;
    }
    return key;
}
#endif

}  // namespace

bool set_up_fork_key() noexcept {
#if defined(_WIN32)
    return true;
#else
    key_word.store(wiped_word(), std::memory_order_release);
    return ::pthread_atfork(nullptr, nullptr, forget_key_in_child) == 0;
#endif
}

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
