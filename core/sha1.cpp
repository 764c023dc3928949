// SHA-1 digests over the chosen block function: the message is hashed in place, and
// only a leading prefix and the final partial block ever pass through a stack block.
#include "sha1.hpp"

#include <cstring>

#include "byte_order.hpp"

namespace corvane::sha1 {

namespace {

// Hashes prefix (fewer than 64 bytes) followed by data.
void digest_two(const std::uint8_t* prefix, std::size_t prefix_len, const std::uint8_t* data, std::size_t len,
                std::uint8_t out[kDigestSize]) noexcept {
    const BlockFunction compress = block_function();
    std::uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const std::uint64_t bit_len = (static_cast<std::uint64_t>(prefix_len) + len) * 8;

    std::uint8_t block[kBlockSize];
    if (prefix_len > 0) std::memcpy(block, prefix, prefix_len);
    std::size_t used = prefix_len;

    // Top up the prefix block from the front of data.
    const std::size_t head = len < kBlockSize - used ? len : kBlockSize - used;
    if (head > 0) std::memcpy(block + used, data, head);
    used += head;
    if (used == kBlockSize) {
        compress(state, block, 1);
        data += head;
        len -= head;
        // Whole blocks straight from the caller's memory.
        const std::size_t whole = len / kBlockSize;
        if (whole > 0) {
            compress(state, data, whole);
            data += whole * kBlockSize;
            len -= whole * kBlockSize;
        }
        if (len > 0) std::memcpy(block, data, len);
        used = len;
    }

    // Padding: a one bit, zeros, and the length in bits in the last eight bytes.
    block[used++] = 0x80;
    if (used > kBlockSize - 8) {
        std::memset(block + used, 0, kBlockSize - used);
        compress(state, block, 1);
        used = 0;
    }
    std::memset(block + used, 0, kBlockSize - 8 - used);
    store_be(block + kBlockSize - 8, 8, bit_len);
    compress(state, block, 1);

    for (int i = 0; i < 5; ++i) store_be(out + 4 * i, 4, state[i]);
}

}  // namespace

void digest_prefixed16(const std::uint8_t* prefix, const std::uint8_t* data, std::size_t len,
                       std::uint8_t out[kDigestSize]) noexcept {
    digest_two(prefix, 16, data, len, out);
}

void digest(const std::uint8_t* data, std::size_t len, std::uint8_t out[kDigestSize]) noexcept {
    digest_two(nullptr, 0, data, len, out);
}

}  // namespace corvane::sha1
