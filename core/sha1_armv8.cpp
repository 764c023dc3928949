// SHA-1 compression on the ARMv8 cryptographic extension. Only this file's functions
// carry the instruction-set target, so the rest of the library stays baseline ARMv8-A;
// the dispatch calls in here only after the kernel has reported the SHA-1 instructions.
#include "sha1.hpp"

#if CORVANE_HAVE_ARMV8_SHA1

#include <arm_neon.h>

#define CV_ARMV8_SHA1 __attribute__((target("arch=armv8-a+crypto")))

namespace corvane::sha1 {

namespace {

constexpr std::uint32_t kRoundConstant[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// Four rounds of group `group` (0 to 19): choose for rounds 0-19, majority for 40-59,
// parity for the rest. `wk` holds the group's four message words plus the constant.
CV_ARMV8_SHA1 inline uint32x4_t four_rounds(int group, uint32x4_t abcd, std::uint32_t e, uint32x4_t wk) noexcept {
    if (group < 5) return vsha1cq_u32(abcd, e, wk);
    if (group >= 10 && group < 15) return vsha1mq_u32(abcd, e, wk);
    return vsha1pq_u32(abcd, e, wk);
}

}  // namespace

CV_ARMV8_SHA1 void blocks_armv8(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) noexcept {
    // A sits in lane 0 of abcd, message word 0 of a group in lane 0 of its vector.
    uint32x4_t abcd = vld1q_u32(state);
    std::uint32_t e = state[4];

    for (; count > 0; --count, blocks += kBlockSize) {
        const uint32x4_t abcd_saved = abcd;
        const std::uint32_t e_saved = e;
        // The schedule in a ring of four groups of four words; the words are big-endian.
        uint32x4_t w[4];
        for (int i = 0; i < 4; ++i) w[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(blocks + 16 * i)));

#pragma GCC unroll 20
        for (int group = 0; group < 20; ++group) {
            if (group >= 4) {
                // Words 4g..4g+3 from the four groups before them, oldest first.
                w[group & 3] = vsha1su1q_u32(vsha1su0q_u32(w[group & 3], w[(group + 1) & 3], w[(group + 2) & 3]),
                                             w[(group + 3) & 3]);
            }
            const uint32x4_t wk = vaddq_u32(w[group & 3], vdupq_n_u32(kRoundConstant[group / 5]));
            // The next group's E is this group's A rotated, taken before the rounds change it.
            const std::uint32_t e_next = vsha1h_u32(vgetq_lane_u32(abcd, 0));
            abcd = four_rounds(group, abcd, e, wk);
            e = e_next;
        }

        abcd = vaddq_u32(abcd, abcd_saved);
        e += e_saved;
    }

    vst1q_u32(state, abcd);
    state[4] = e;
}

}  // namespace corvane::sha1

#endif
