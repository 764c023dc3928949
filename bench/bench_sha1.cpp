// Version 5 against OpenSSL's SHA-1: a 1 MiB name on each block function, and a short
// name against OpenSSL's one-shot digest of the same 31-byte message.
//
// OpenSSL picks its own SHA extension code when the processor has it. To compare the
// portable form with OpenSSL's best code without the extensions, run with
//   OPENSSL_ia32cap=:~0x20000000
// which masks the SHA bit of OpenSSL's capability vector (bench/run_core.sh does both).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "corvane.h"
#include "sha1.hpp"

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
const std::uint8_t kNamespace[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                     0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

std::vector<std::uint8_t>& message() {
    // The namespace followed by the name, so OpenSSL hashes exactly what v5 hashes.
    static std::vector<std::uint8_t> m = [] {
        std::vector<std::uint8_t> v(16 + kLarge);
        std::memcpy(v.data(), kNamespace, 16);
        for (std::size_t i = 16; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 131 + 7);
        return v;
    }();
    return m;
}

void v5_large(benchmark::State& state) {
    const auto form = static_cast<std::uint8_t>(state.range(0));
    corvane::detail::sha1_form.store(corvane::detail::kSha1Undecided);
    (void)corvane::sha1::block_function();
    if (form == corvane::detail::kSha1Accelerated && corvane::detail::sha1_form.load() != form) {
        state.SkipWithError("no SHA-1 instructions on this processor");
        return;
    }
    corvane::detail::sha1_form.store(form);
    const auto& m = message();
    std::uint8_t out[16];
    for (auto _ : state) {
        uuid_new_v5(m.data(), m.data() + 16, static_cast<std::uint32_t>(kLarge), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size()));
    corvane::detail::sha1_form.store(corvane::detail::kSha1Undecided);
}
BENCHMARK(v5_large)->Arg(corvane::detail::kSha1Accelerated)->Arg(corvane::detail::kSha1Portable);

void openssl_sha1_large(benchmark::State& state) {
    const auto& m = message();
    unsigned char out[EVP_MAX_MD_SIZE];
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    for (auto _ : state) {
        unsigned len = 0;
        EVP_DigestInit_ex(ctx, sha1, nullptr);
        EVP_DigestUpdate(ctx, m.data(), m.size());
        EVP_DigestFinal_ex(ctx, out, &len);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_free(sha1);
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size()));
}
BENCHMARK(openssl_sha1_large);

void v5_short(benchmark::State& state) {
    static const char kName[] = "www.example.com";  // 15 bytes: a 31-byte message
    std::uint8_t out[16];
    for (auto _ : state) {
        uuid_new_v5(kNamespace, reinterpret_cast<const std::uint8_t*>(kName), 15, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(v5_short);

void openssl_evp_digest_short(benchmark::State& state) {
    std::uint8_t msg[31];
    std::memcpy(msg, kNamespace, 16);
    std::memcpy(msg + 16, "www.example.com", 15);
    unsigned char out[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        unsigned len = 0;
        EVP_Digest(msg, sizeof msg, out, &len, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(openssl_evp_digest_short);

}  // namespace

BENCHMARK_MAIN();
