// Every SHA-1 block function the build has, against the system's own SHA-1: OpenSSL's,
// or on Windows the one behind BCrypt.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/sha.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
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

std::string reference_sha1(const std::uint8_t* data, std::size_t len) {
    std::uint8_t d[20];
#if defined(_WIN32)
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    const bool ok = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA1_ALGORITHM, nullptr, 0) == 0 &&
                    BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
                    BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(len), 0) == 0 &&
                    BCryptFinishHash(hash, d, sizeof d, 0) == 0;
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    if (!ok) return "BCrypt's SHA-1 failed";
#else
    SHA1(data, len, d);
#endif
    return to_hex(d, sizeof d);
}

TEST(Sha1, EveryShortLengthMatchesTheReference) {
    std::mt19937_64 rng(1);
    const auto message = random_bytes(rng, 300);
    corvane_test::for_each_sha1_form([&](int form) {
        for (std::size_t len = 0; len <= message.size(); ++len) {
            std::uint8_t d[20];
            corvane::sha1::digest(message.data(), len, d);
            ASSERT_EQ(to_hex(d, 20), reference_sha1(message.data(), len)) << "form " << form << ", length " << len;
        }
    });
}

TEST(Sha1, LargeMessagesMatchTheReference) {
    std::mt19937_64 rng(2);
    const auto message = random_bytes(rng, (1 << 20) + 77);
    corvane_test::for_each_sha1_form([&](int form) {
        for (std::size_t len : {std::size_t{4096}, std::size_t{65'537}, std::size_t{1} << 20, message.size()}) {
            std::uint8_t d[20];
            corvane::sha1::digest(message.data(), len, d);
            EXPECT_EQ(to_hex(d, 20), reference_sha1(message.data(), len)) << "form " << form << ", length " << len;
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
            ASSERT_EQ(to_hex(d, 20), reference_sha1(message.data(), 16 + len)) << "form " << form << ", length " << len;
        }
    });
}

#if CORVANE_HAVE_ACCELERATED_SHA1
TEST(Sha1, BlockFunctionsAgreeFromAnyState) {
    bool compared = false;
    corvane_test::for_each_sha1_form([&](int form) {
        if (form != corvane::detail::kSha1Accelerated) return;
        compared = true;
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
    if (!compared) GTEST_SKIP() << "the process does not choose the accelerated form here, so there is none to compare";
}
#endif

// Whether the processor has what the accelerated form needs, from the kernel's own
// listing of its features; under an emulator, whose /proc/cpuinfo describes the host,
// the test run states it in CORVANE_TEST_SHA1_FORM ("accelerated" or "portable").
std::optional<bool> processor_has_sha1_instructions() {
    if (const char* stated = std::getenv("CORVANE_TEST_SHA1_FORM")) return std::string_view(stated) == "accelerated";
#if defined(__x86_64__)
    const std::string_view key = "flags";
    const std::vector<std::string> needed = {"sha_ni", "sse2", "ssse3", "sse4_1"};
#elif defined(__aarch64__)
    const std::string_view key = "Features";
    const std::vector<std::string> needed = {"asimd", "sha1"};
#else
    return std::nullopt;
#endif
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (!line.starts_with(key) || line.find(':') == std::string::npos) continue;
        std::istringstream listed(line.substr(line.find(':') + 1));
        std::vector<std::string> features;
        for (std::string word; listed >> word;) features.push_back(word);
        return std::ranges::all_of(needed, [&](const std::string& f) { return std::ranges::count(features, f) > 0; });
    }
    return std::nullopt;
}

// The form the process decides on by itself: the accelerated one exactly when the build
// has it and the processor can run it. This also keeps the comparisons above honest,
// since they run the accelerated form only where the process chose it.
TEST(Sha1, DispatchTakesTheAcceleratedFormExactlyWhereTheProcessorHasIt) {
    const std::optional<bool> has = processor_has_sha1_instructions();
    if (!has) GTEST_SKIP() << "the processor's features are not listed";
    using namespace corvane::detail;
    const std::uint8_t before = sha1_form.load();
    sha1_form.store(kSha1Undecided);
    (void)corvane::sha1::block_function();
    const std::uint8_t decided = sha1_form.load();
    sha1_form.store(before);
    EXPECT_EQ(decided, CORVANE_HAVE_ACCELERATED_SHA1 && *has ? kSha1Accelerated : kSha1Portable);
}

}  // namespace
