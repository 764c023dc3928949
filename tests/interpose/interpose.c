/* Fault injection for tests, loaded with LD_PRELOAD: replaces getentropy, clock_gettime
 * and madvise so that a test can make the operating system fail or lie.
 *
 * Environment (read once when the library loads):
 *   CORVANE_TEST_GETENTROPY_FAIL_AT=N     the Nth getentropy call of the process (1-based)
 *                                         fails, and every later one too unless
 *   CORVANE_TEST_GETENTROPY_FAIL_COUNT=K  limits the failures to K calls;
 *   CORVANE_TEST_GETENTROPY_ERRNO=E       errno of a failing call (default EIO; may be 0 or
 *                                         negative);
 *   CORVANE_TEST_GETENTROPY_RETURN=R      result of a failing call (default -1);
 *   CORVANE_TEST_GETENTROPY_LOG=path      appends each requested length as a line;
 *   CORVANE_TEST_CLOCK=SEC:NSEC           clock_gettime(CLOCK_REALTIME) reports that reading,
 *                                         both taken raw (SEC may be negative, NSEC out of range);
 *   CORVANE_TEST_CLOCK=fail               clock_gettime(CLOCK_REALTIME) fails with EINVAL;
 *   CORVANE_TEST_WIPEONFORK=fail          madvise(MADV_WIPEONFORK) fails with EINVAL, as on
 *                                         kernels before 4.14 (corvane_interpose_wipeonfork_refusals
 *                                         counts the calls refused).
 * Calls that are not made to fail go to the real functions. In-process tests can change
 * the same settings through the corvane_interpose_* functions below. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

enum { CLOCK_REAL = 0, CLOCK_FIXED = 1, CLOCK_FAIL = 2 };
enum { LOG_CAPACITY = 4096 };

static atomic_long calls;      /* getentropy calls so far */
static atomic_long fail_at;    /* 0: never fail */
static atomic_long fail_count; /* 0: no limit */
static atomic_int fail_errno = EIO;
static atomic_int fail_return = -1;
static const char *log_path;

static atomic_long lengths[LOG_CAPACITY];
static atomic_long logged;

/* When set, passing calls fill with a known stream instead of the real source. */
static atomic_int pattern_on;
static atomic_long pattern_pos;

static atomic_int clock_mode;
static atomic_llong clock_sec, clock_nsec;

static atomic_int wipeonfork_fails;
static atomic_long wipeonfork_refused;

static int (*real_getentropy)(void *, size_t);
static int (*real_clock_gettime)(clockid_t, struct timespec *);
static int (*real_madvise)(void *, size_t, int);

static long env_long(const char *name, long fallback) {
    const char *v = getenv(name);
    return v && *v ? strtol(v, NULL, 10) : fallback;
}

__attribute__((constructor)) static void interpose_init(void) {
    /* Casting through void ** keeps the object-to-function pointer conversion legal C. */
    *(void **)&real_getentropy = dlsym(RTLD_NEXT, "getentropy");
    *(void **)&real_clock_gettime = dlsym(RTLD_NEXT, "clock_gettime");
    *(void **)&real_madvise = dlsym(RTLD_NEXT, "madvise");

    atomic_store(&fail_at, env_long("CORVANE_TEST_GETENTROPY_FAIL_AT", 0));
    atomic_store(&fail_count, env_long("CORVANE_TEST_GETENTROPY_FAIL_COUNT", 0));
    atomic_store(&fail_errno, (int)env_long("CORVANE_TEST_GETENTROPY_ERRNO", EIO));
    atomic_store(&fail_return, (int)env_long("CORVANE_TEST_GETENTROPY_RETURN", -1));
    log_path = getenv("CORVANE_TEST_GETENTROPY_LOG");

    const char *clock = getenv("CORVANE_TEST_CLOCK");
    if (clock && strcmp(clock, "fail") == 0) {
        atomic_store(&clock_mode, CLOCK_FAIL);
    } else if (clock && *clock) {
        char *end;
        atomic_store(&clock_sec, strtoll(clock, &end, 10));
        atomic_store(&clock_nsec, *end == ':' ? strtoll(end + 1, NULL, 10) : 0);
        atomic_store(&clock_mode, CLOCK_FIXED);
    }
    const char *wipe = getenv("CORVANE_TEST_WIPEONFORK");
    atomic_store(&wipeonfork_fails, wipe && strcmp(wipe, "fail") == 0);
}

static void log_length(size_t length) {
    long slot = atomic_fetch_add(&logged, 1);
    if (slot < LOG_CAPACITY) atomic_store(&lengths[slot], (long)length);
    if (log_path) {
        int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[32];
            int n = snprintf(line, sizeof line, "%zu\n", length);
            if (write(fd, line, (size_t)n) != n) { /* a lost line shows up in the test */
            }
            close(fd);
        }
    }
}

/* Byte k of the known stream: a multiplicative hash of k, so no short period. */
EXPORT void corvane_interpose_pattern(long offset, unsigned char *out, long n) {
    for (long i = 0; i < n; ++i) out[i] = (unsigned char)(((unsigned long)(offset + i) * 0x9E3779B1u) >> 17);
}

EXPORT int getentropy(void *buffer, size_t length) {
    long n = atomic_fetch_add(&calls, 1) + 1;
    log_length(length);
    long at = atomic_load(&fail_at), count = atomic_load(&fail_count);
    if (at > 0 && n >= at && (count <= 0 || n < at + count)) {
        errno = atomic_load(&fail_errno);
        return atomic_load(&fail_return);
    }
    if (atomic_load(&pattern_on)) {
        long start = atomic_fetch_add(&pattern_pos, (long)length);
        corvane_interpose_pattern(start, buffer, (long)length);
        return 0;
    }
    return real_getentropy(buffer, length);
}

EXPORT int clock_gettime(clockid_t id, struct timespec *ts) {
    if (id == CLOCK_REALTIME) {
        switch (atomic_load(&clock_mode)) {
            case CLOCK_FIXED:
                ts->tv_sec = (time_t)atomic_load(&clock_sec);
                ts->tv_nsec = (long)atomic_load(&clock_nsec);
                return 0;
            case CLOCK_FAIL: errno = EINVAL; return -1;
            default: break;
        }
    }
    return real_clock_gettime(id, ts);
}

#if defined(MADV_WIPEONFORK)
EXPORT int madvise(void *address, size_t length, int advice) {
    if (advice == MADV_WIPEONFORK && atomic_load(&wipeonfork_fails)) {
        atomic_fetch_add(&wipeonfork_refused, 1);
        errno = EINVAL;
        return -1;
    }
    return real_madvise(address, length, advice);
}
#endif

/* How many madvise(MADV_WIPEONFORK) calls were refused in this process and its parents. */
EXPORT long corvane_interpose_wipeonfork_refusals(void) { return atomic_load(&wipeonfork_refused); }

/* In-process control. Counting and the in-memory log restart at 0 on every arm. */

/* From now on the at-th call fails (0: none), and the count-1 after it (count 0: all). */
EXPORT void corvane_interpose_entropy_fail(long at, long count, int err, int result) {
    atomic_store(&fail_at, 0);
    atomic_store(&calls, 0);
    atomic_store(&logged, 0);
    atomic_store(&pattern_pos, 0);
    atomic_store(&fail_count, count);
    atomic_store(&fail_errno, err);
    atomic_store(&fail_return, result);
    atomic_store(&fail_at, at);
}

/* Passing calls fill with the known stream (from offset 0 at the last arm) when on. */
EXPORT void corvane_interpose_entropy_pattern(int on) { atomic_store(&pattern_on, on); }

/* Copies up to capacity requested lengths since the last arm; returns how many calls. */
EXPORT long corvane_interpose_entropy_lengths(long *out, long capacity) {
    long n = atomic_load(&logged);
    for (long i = 0; i < n && i < capacity && i < LOG_CAPACITY; ++i) out[i] = atomic_load(&lengths[i]);
    return n;
}

/* mode 0: the real clock; 1: always (sec, nsec); 2: fail with EINVAL. */
EXPORT void corvane_interpose_clock(int mode, long long sec, long long nsec) {
    atomic_store(&clock_sec, sec);
    atomic_store(&clock_nsec, nsec);
    atomic_store(&clock_mode, mode);
}
