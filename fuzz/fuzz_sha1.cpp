// The portable and accelerated SHA-1 block functions against each other and both digests against OpenSSL.
// The block function is chosen by writing the cached processor decision, which only
// this program (linked from the core's objects) can reach.
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>

#include "sha1.hpp"
#include "require.hpp"

namespace {

using corvane::detail::sha1_form;

bool processor_has_accelerated() {
    sha1_form.store(corvane::detail::kSha1Undecided);
    (void)corvane::sha1::block_function();
    return sha1_form.load() == corvane::detail::kSha1Accelerated;
}

const bool kHaveAccelerated = processor_has_accelerated();

// Both digests of the core under the block function `form`, checked against OpenSSL.
void check_digests(std::uint8_t form, const std::uint8_t* data, std::size_t size, const std::uint8_t want[20]) {
    sha1_form.store(form);
    std::uint8_t got[20];
    corvane::sha1::digest(data, size, got);
    REQUIRE(std::memcmp(got, want, 20) == 0);
    if (size >= 16) {
        // The v5 form: a 16-byte prefix apart from the rest, the rest read in place.
        corvane::sha1::digest_prefixed16(data, size == 16 ? nullptr : data + 16, size - 16, got);
        REQUIRE(std::memcmp(got, want, 20) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t want[20];
    SHA1(data, size, want);
    check_digests(corvane::detail::kSha1Portable, data, size, want);
#if CORVANE_HAVE_ACCELERATED_SHA1
    if (kHaveAccelerated) {
        check_digests(corvane::detail::kSha1Accelerated, data, size, want);

        // The bare block functions from an arbitrary state: the first 20 bytes are the
        // state, the whole 64-byte blocks after them the message, at whatever alignment
        // the input has.
        if (size >= 20 + 64) {
            std::uint32_t a[5], b[5];
            std::memcpy(a, data, 20);
            std::memcpy(b, data, 20);
            const std::size_t blocks = (size - 20) / 64;
            corvane::sha1::blocks_portable(a, data + 20, blocks);
            corvane::sha1::blocks_accelerated(b, data + 20, blocks);
            REQUIRE(std::memcmp(a, b, sizeof a) == 0);
        }
    }
#endif
    sha1_form.store(corvane::detail::kSha1Undecided);
    return 0;
}
