// Every SHA-1 block function the build has, against OpenSSL's SHA-1.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <vector>

#include "hex.hpp"
#include "sha1.hpp"
#include "test_hooks.hpp"

namespace {

std::vector<std::uint8_t> random_bytes(std::mt19937_64& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

std::string openssl_sha1(const std::uint8_t* data, std::size_t len) {
    std::uint8_t d[SHA_DIGEST_LENGTH];
    SHA1(data, len, d);
    return to_hex(d, sizeof d);
}

TEST(Sha1, EveryShortLengthMatchesOpenSsl) {
    std::mt19937_64 rng(1);
    const auto message = random_bytes(rng, 300);
    corvane_test::for_each_sha1_form([&](int form) {
        for (std::size_t len = 0; len <= message.size(); ++len) {
            std::uint8_t d[20];
            corvane::sha1::digest(message.data(), len, d);
            ASSERT_EQ(to_hex(d, 20), openssl_sha1(message.data(), len)) << "form " << form << ", length " << len;
        }
    });
}

TEST(Sha1, LargeMessagesMatchOpenSsl) {
    std::mt19937_64 rng(2);
    const auto message = random_bytes(rng, (1 << 20) + 77);
    corvane_test::for_each_sha1_form([&](int form) {
        for (std::size_t len : {std::size_t{4096}, std::size_t{65'537}, std::size_t{1} << 20, message.size()}) {
            std::uint8_t d[20];
            corvane::sha1::digest(message.data(), len, d);
            EXPECT_EQ(to_hex(d, 20), openssl_sha1(message.data(), len)) << "form " << form << ", length " << len;
        }
    });
}

TEST(Sha1, PrefixedDigestIsTheDigestOfTheJoinedMessage) {
    std::mt19937_64 rng(3);
    const auto message = random_bytes(rng, 16 + 300);
    corvane_test::for_each_sha1_form([&](int form) {
        for (std::size_t len = 0; len <= 300; ++len) {
            std::uint8_t d[20];
            corvane::sha1::digest_prefixed16(message.data(), message.data() + 16, len, d);
            ASSERT_EQ(to_hex(d, 20), openssl_sha1(message.data(), 16 + len)) << "form " << form << ", length " << len;
        }
    });
}

#if CORVANE_HAVE_ACCELERATED_SHA1
TEST(Sha1, BlockFunctionsAgreeFromAnyState) {
    corvane_test::for_each_sha1_form([&](int form) {
        if (form != corvane::detail::kSha1Accelerated) return;
        std::mt19937_64 rng(4);
        for (int trial = 0; trial < 2000; ++trial) {
            std::uint32_t a[5], b[5];
            for (int i = 0; i < 5; ++i) a[i] = b[i] = static_cast<std::uint32_t>(rng());
            const std::size_t blocks = 1 + rng() % 4;
            const auto data = random_bytes(rng, blocks * 64 + 1);
            // An odd start address: neither form may rely on alignment.
            corvane::sha1::blocks_portable(a, data.data() + 1, blocks);
            corvane::sha1::blocks_accelerated(b, data.data() + 1, blocks);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "trial " << trial;
        }
    });
}
#endif

}  // namespace
