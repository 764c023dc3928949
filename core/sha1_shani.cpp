// SHA-1 compression on the x86 SHA extensions. Only this file's functions carry the
// instruction-set target, so nothing else in the library can pick up SHA or SSE4.1
// instructions; the dispatch calls in here only after checking the processor.
#include "sha1.hpp"

#if CORVANE_HAVE_SHANI

#include <immintrin.h>

namespace corvane::sha1 {

// Four rounds per group. E_IN gets the group's message words added (sha1nexte also
// rotates the E carried from the previous group); E_OUT keeps ABCD for the next group.
// Meanwhile the schedule for later groups advances: msg2 finishes the next group's
// words, msg1 and the xor start those of the groups two and three ahead.
#define CV_GROUP(E_IN, E_OUT, M_CUR, FUNC)   \
    E_IN = _mm_sha1nexte_epu32(E_IN, M_CUR); \
    E_OUT = abcd;                            \
    abcd = _mm_sha1rnds4_epu32(abcd, E_IN, FUNC)

#define CV_MSG2(M_NEXT, M_CUR) M_NEXT = _mm_sha1msg2_epu32(M_NEXT, M_CUR)
#define CV_MSG1(M_LATER, M_CUR) M_LATER = _mm_sha1msg1_epu32(M_LATER, M_CUR)
#define CV_XOR(M_LATER, M_CUR) M_LATER = _mm_xor_si128(M_LATER, M_CUR)

// One steady-state group: everything the schedule needs in the middle of the block.
#define CV_FULL(E_IN, E_OUT, M0_, M1_, M2_, M3_, FUNC) \
    E_IN = _mm_sha1nexte_epu32(E_IN, M0_);             \
    E_OUT = abcd;                                      \
    CV_MSG2(M1_, M0_);                                 \
    abcd = _mm_sha1rnds4_epu32(abcd, E_IN, FUNC);      \
    CV_MSG1(M3_, M0_);                                 \
    CV_XOR(M2_, M0_)

[[gnu::target("sha,sse4.1,ssse3")]]
void blocks_shani(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) noexcept {
    // Word 0 of a block, and A of the state, go in the highest lane.
    const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    __m128i e1;

    for (; count > 0; --count, blocks += kBlockSize) {
        const __m128i abcd_saved = abcd;
        const __m128i e_saved = e0;
        const auto* p = reinterpret_cast<const __m128i*>(blocks);
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(p + 0), byte_swap);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(p + 1), byte_swap);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(p + 2), byte_swap);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(p + 3), byte_swap);

        // Rounds 0-15: the message words come straight from the block.
        e0 = _mm_add_epi32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);

        CV_GROUP(e1, e0, m1, 0);
        CV_MSG1(m0, m1);

        CV_GROUP(e0, e1, m2, 0);
        CV_MSG1(m1, m2);
        CV_XOR(m0, m2);

        e1 = _mm_sha1nexte_epu32(e1, m3);
        e0 = abcd;
        CV_MSG2(m0, m3);
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        CV_MSG1(m2, m3);
        CV_XOR(m1, m3);

        // Rounds 16-67: the schedule runs three groups ahead of the rounds.
        CV_FULL(e0, e1, m0, m1, m2, m3, 0);
        CV_FULL(e1, e0, m1, m2, m3, m0, 1);
        CV_FULL(e0, e1, m2, m3, m0, m1, 1);
        CV_FULL(e1, e0, m3, m0, m1, m2, 1);
        CV_FULL(e0, e1, m0, m1, m2, m3, 1);
        CV_FULL(e1, e0, m1, m2, m3, m0, 1);
        CV_FULL(e0, e1, m2, m3, m0, m1, 2);
        CV_FULL(e1, e0, m3, m0, m1, m2, 2);
        CV_FULL(e0, e1, m0, m1, m2, m3, 2);
        CV_FULL(e1, e0, m1, m2, m3, m0, 2);
        CV_FULL(e0, e1, m2, m3, m0, m1, 2);
        CV_FULL(e1, e0, m3, m0, m1, m2, 3);
        CV_FULL(e0, e1, m0, m1, m2, m3, 3);

        // Rounds 68-79: the schedule winds down.
        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        CV_MSG2(m2, m1);
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        CV_XOR(m3, m1);

        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        CV_MSG2(m3, m2);
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);

        CV_GROUP(e1, e0, m3, 3);

        // Add the saved state back; E comes out of the last group still unrotated.
        e0 = _mm_sha1nexte_epu32(e0, e_saved);
        abcd = _mm_add_epi32(abcd, abcd_saved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace corvane::sha1

#endif
