// SHA-1 compression in plain C++: a 16-word rolling message schedule, fully unrolled.
#include "byte_order.hpp"
#include "sha1.hpp"

namespace corvane::sha1 {

namespace {

inline std::uint32_t rol(std::uint32_t x, int n) noexcept { return x << n | x >> (32 - n); }

// The three round functions; the choose and majority forms avoid a NOT and an OR.
#define CV_F0(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define CV_F1(b, c, d) ((b) ^ (c) ^ (d))
#define CV_F2(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

// Word i of the schedule, i >= 16, kept in a ring of 16.
#define CV_W(i) (w[(i) & 15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))

// a is the value the previous round just produced, so it is added last: everything
// else can be summed while that round is still finishing.
#define CV_R(a, b, c, d, e, f, k, x) \
    do {                             \
        e += (k) + (x);              \
        e += f(b, c, d);             \
        e += rol(a, 5);              \
        b = rol(b, 30);              \
    } while (0)

#define CV_R0(a, b, c, d, e, i) CV_R(a, b, c, d, e, CV_F0, 0x5A827999u, w[i])
#define CV_R0X(a, b, c, d, e, i) CV_R(a, b, c, d, e, CV_F0, 0x5A827999u, CV_W(i))
#define CV_R1(a, b, c, d, e, i) CV_R(a, b, c, d, e, CV_F1, 0x6ED9EBA1u, CV_W(i))
#define CV_R2(a, b, c, d, e, i) CV_R(a, b, c, d, e, CV_F2, 0x8F1BBCDCu, CV_W(i))
#define CV_R3(a, b, c, d, e, i) CV_R(a, b, c, d, e, CV_F1, 0xCA62C1D6u, CV_W(i))

// Five rounds rotate the roles of the five working variables back to the start.
#define CV_FIVE(R, i)          \
    R(a, b, c, d, e, (i) + 0); \
    R(e, a, b, c, d, (i) + 1); \
    R(d, e, a, b, c, (i) + 2); \
    R(c, d, e, a, b, (i) + 3); \
    R(b, c, d, e, a, (i) + 4)

}  // namespace

void blocks_portable(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) noexcept {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (; count > 0; --count, blocks += kBlockSize) {
        std::uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;

        CV_FIVE(CV_R0, 0);
        CV_FIVE(CV_R0, 5);
        CV_FIVE(CV_R0, 10);
        CV_R0(a, b, c, d, e, 15);
        CV_R0X(e, a, b, c, d, 16);
        CV_R0X(d, e, a, b, c, 17);
        CV_R0X(c, d, e, a, b, 18);
        CV_R0X(b, c, d, e, a, 19);

        CV_FIVE(CV_R1, 20);
        CV_FIVE(CV_R1, 25);
        CV_FIVE(CV_R1, 30);
        CV_FIVE(CV_R1, 35);

        CV_FIVE(CV_R2, 40);
        CV_FIVE(CV_R2, 45);
        CV_FIVE(CV_R2, 50);
        CV_FIVE(CV_R2, 55);

        CV_FIVE(CV_R3, 60);
        CV_FIVE(CV_R3, 65);
        CV_FIVE(CV_R3, 70);
        CV_FIVE(CV_R3, 75);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

}  // namespace corvane::sha1
