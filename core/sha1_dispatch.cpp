// Chooses the SHA-1 block function once per process from the processor's feature report.
#include "sha1.hpp"

#if CORVANE_HAVE_SHANI
#include <cpuid.h>
#elif CORVANE_HAVE_ARMV8_SHA1 && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace corvane::detail {

std::atomic<std::uint8_t> sha1_form{kSha1Undecided};

}  // namespace corvane::detail

namespace corvane::sha1 {

namespace {

#if CORVANE_HAVE_SHANI
detail::Sha1Form detect() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return detail::kSha1Portable;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool sse2 = (edx & bit_SSE2) != 0;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool sha = (ebx & bit_SHA) != 0;
    return sse2 && ssse3 && sse41 && sha ? detail::kSha1Accelerated : detail::kSha1Portable;
}
#elif CORVANE_HAVE_ARMV8_SHA1 && defined(__APPLE__)
// Every Apple processor that runs arm64 macOS has the SHA-1 instructions.
constexpr detail::Sha1Form detect() noexcept { return detail::kSha1Accelerated; }
#elif CORVANE_HAVE_ARMV8_SHA1 && defined(__linux__)
// The kernel reports the cryptographic extension's SHA-1 instructions as their own bit;
// they work on the Advanced SIMD registers, which the kernel reports apart.
detail::Sha1Form detect() noexcept {
    const unsigned long hwcap = getauxval(AT_HWCAP);
    const bool usable = (hwcap & HWCAP_ASIMD) != 0 && (hwcap & HWCAP_SHA1) != 0;
    return usable ? detail::kSha1Accelerated : detail::kSha1Portable;
}
#else
constexpr detail::Sha1Form detect() noexcept { return detail::kSha1Portable; }
#endif

}  // namespace

BlockFunction block_function() noexcept {
    std::uint8_t form = detail::sha1_form.load(std::memory_order_relaxed);
    if (form == detail::kSha1Undecided) [[unlikely]] {
        // Two threads deciding at once reach the same answer, so a plain store will do.
        form = detect();
        detail::sha1_form.store(form, std::memory_order_relaxed);
    }
#if CORVANE_HAVE_ACCELERATED_SHA1
    if (form == detail::kSha1Accelerated) return blocks_accelerated;
#endif
    return blocks_portable;
}

}  // namespace corvane::sha1
