// Argument handling of the v7 batch core: any time, count, buffer size and counter
// state, with the random source replaced by bytes from the input (and failing where the
// input says). Every outcome is checked against what the batch must do: which status,
// what the counter and the buffer look like afterwards, and every value's fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "batch.hpp"
#include "require.hpp"
#include "uuid_constants.hpp"
#include "sequence_state.hpp"

namespace {

constexpr std::uint64_t kTimeLimit = std::uint64_t{1} << 48;
constexpr std::uint32_t kMaxBatch = std::uint32_t{1} << 26;
// Largest buffer handed to the core; bigger counts are only ever too short for it.
constexpr std::uint64_t kMaxBuffer = 4096 * 16;
constexpr std::uint8_t kUntouched = 0xA5;

// The random source while a case runs: its bytes come from the input, each call is
// logged, and call number fail_at (from 1; 0 for never) fails with fail_errno.
struct FakeEntropy {
    bool armed = false;
    std::vector<std::uint8_t> stream;
    std::size_t pos = 0;
    unsigned calls = 0;
    unsigned fail_at = 0;
    int fail_errno = 0;
    std::vector<std::uint8_t> handed_out;
} fake;

}  // namespace

// Replaces the C library's getentropy for the core's objects linked into this program;
// outside a case it forwards to the kernel, for libFuzzer's own use.
extern "C" int getentropy(void* buf, std::size_t len) {
    if (!fake.armed) return syscall(SYS_getrandom, buf, len, 0) == static_cast<long>(len) ? 0 : -1;
    ++fake.calls;
    if (fake.calls == fake.fail_at) {
        errno = fake.fail_errno;
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(buf);
    for (std::size_t i = 0; i < len; ++i) {
        out[i] = fake.stream.empty() ? static_cast<std::uint8_t>(fake.pos * 131 + 7)
                                     : fake.stream[fake.pos % fake.stream.size()];
        ++fake.pos;
        fake.handed_out.push_back(out[i]);
    }
    return 0;
}

namespace {

std::uint64_t pick_millis(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return in.ConsumeIntegralInRange<std::uint64_t>(0, 3);
        case 1: return kTimeLimit - 3 + in.ConsumeIntegralInRange<std::uint64_t>(0, 4);
        case 2: return 1'700'000'000'000 + in.ConsumeIntegral<std::uint16_t>();
        default: return in.ConsumeIntegral<std::uint64_t>();
    }
}

std::uint32_t pick_count(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: return in.ConsumeIntegralInRange<std::uint32_t>(0, 300);
        case 1: return kMaxBatch - 2 + in.ConsumeIntegralInRange<std::uint32_t>(0, 4);
        default: return in.ConsumeIntegral<std::uint32_t>();
    }
}

// Counter states next to the 26-bit field's wrap and the 32-bit counter's wrap matter most.
std::uint32_t pick_sequence(FuzzedDataProvider& in) {
    const std::uint32_t near = in.ConsumeIntegralInRange<std::uint32_t>(0, 600);
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return near;
        case 1: return kMaxBatch - near;
        case 2: return 0u - near;
        default: return in.ConsumeIntegral<std::uint32_t>();
    }
}

std::uint64_t be_bits(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint64_t millis = pick_millis(in);
    const std::uint32_t count = pick_count(in);
    const std::uint64_t needed = std::uint64_t{count} * 16;
    const int slack = in.ConsumeIntegralInRange(-20, 20);
    std::uint64_t buffer_len =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(needed) + slack));
    if (buffer_len > kMaxBuffer) buffer_len = kMaxBuffer - in.ConsumeIntegralInRange<std::uint64_t>(0, 16);
    const std::uint32_t sequence = pick_sequence(in);
    const bool seeded = in.ConsumeBool();
    fake = FakeEntropy{};
    fake.fail_at = in.ConsumeBool() ? in.ConsumeIntegralInRange(1u, 4u) : 0;
    fake.fail_errno = in.ConsumeIntegralInRange(-1, 140);
    fake.stream = in.ConsumeRemainingBytes<std::uint8_t>();

    // Exactly buffer_len bytes, so that AddressSanitizer sees any write past them.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[buffer_len ? buffer_len : 1]);
    std::memset(buffer.get(), kUntouched, buffer_len);
    corvane::detail::sequence.store(sequence);
    corvane::detail::sequence_seeded.store(seeded ? 1 : 0);

    fake.armed = true;
    const corvane::GenerationResult r = corvane::new_v7_batch(millis, count, buffer.get(), buffer_len);
    fake.armed = false;

    auto untouched_from = [&](std::uint64_t from) {
        for (std::uint64_t i = from; i < buffer_len; ++i)
            if (buffer[i] != kUntouched) return false;
        return true;
    };
    auto nothing_happened = [&] {
        return untouched_from(0) && fake.calls == 0 && corvane::detail::sequence.load() == sequence &&
               corvane::detail::sequence_seeded.load() == (seeded ? 1 : 0);
    };

    // Argument checks, in order, before anything is taken from the counter.
    if (millis >= kTimeLimit) {
        REQUIRE(r.status == corvane::Status::TimestampOutOfRange && nothing_happened());
        return 0;
    }
    if (count == 0) {
        REQUIRE(r.status == corvane::Status::Ok && nothing_happened());
        return 0;
    }
    if (count > kMaxBatch) {
        REQUIRE(r.status == corvane::Status::CountTooLarge && nothing_happened());
        return 0;
    }
    if (buffer_len < needed) {
        REQUIRE(r.status == corvane::Status::BufferTooShort && nothing_happened());
        return 0;
    }

    // The counter: seeded once (a failed seed read adds nothing), then count values taken.
    REQUIRE(corvane::detail::sequence_seeded.load() == 1);
    std::uint32_t seed = 0;
    std::size_t consumed = 0;
    if (!seeded && fake.fail_at != 1) {
        const std::uint8_t* b = fake.handed_out.data();
        seed =
            (std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24) &
            0x1FF;
        consumed = 4;
    }
    const std::uint32_t first = sequence + seed + 1;
    REQUIRE(corvane::detail::sequence.load() == sequence + seed + count);

    // Values whose 26-bit field has wrapped move to the next millisecond, which must exist.
    const std::uint32_t first_field = first & (kMaxBatch - 1);
    const bool crosses_wrap = std::uint64_t{first_field} + count > kMaxBatch;
    if (crosses_wrap && millis == kTimeLimit - 1) {
        REQUIRE(r.status == corvane::Status::TimestampOutOfRange && untouched_from(0));
        return 0;
    }

    // The random read: count * 6 bytes, failing at the armed call.
    const unsigned fill_first_call = seeded ? 1 : 2;
    const unsigned fill_calls = static_cast<unsigned>((std::uint64_t{count} * 6 + 255) / 256);
    if (fake.fail_at >= fill_first_call && fake.fail_at < fill_first_call + fill_calls) {
        REQUIRE(r.status == corvane::Status::RandomSourceFailed);
        REQUIRE(r.entropy_code == (fake.fail_errno > 0 ? -fake.fail_errno : 65537));
        REQUIRE(untouched_from(std::uint64_t{count} * 6));
        return 0;
    }
    REQUIRE(r.status == corvane::Status::Ok && r.entropy_code == 0);
    REQUIRE(fake.handed_out.size() == consumed + std::uint64_t{count} * 6);

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* u = buffer.get() + 16 * std::size_t{i};
        const std::uint32_t field = (first + i) & (kMaxBatch - 1);
        const bool wrapped = std::uint64_t{first_field} + i >= kMaxBatch;
        REQUIRE(be_bits(u, 6) == millis + (wrapped ? 1 : 0));
        REQUIRE(u[6] >> 4 == 7 && (u[8] & 0xC0) == 0x80);
        const std::uint32_t got_field = static_cast<std::uint32_t>(be_bits(u + 6, 2) & 0x0FFF) << 14 |
                                        static_cast<std::uint32_t>(be_bits(u + 8, 2) & 0x3FFF);
        REQUIRE(got_field == field);
        REQUIRE(std::memcmp(u + 10, fake.handed_out.data() + consumed + 6 * std::size_t{i}, 6) == 0);
        if (i > 0) REQUIRE(std::memcmp(u - 16, u, 16) < 0);
    }
    REQUIRE(untouched_from(needed));
    return 0;
}
