// Batches: the random bytes are read straight into the front of the caller's buffer and
// expanded in place from the last UUID down. UUID i is written at 16*i and its random
// bytes sit at 8*i (v6) or 6*i (v7), so going downwards no write ever covers random bytes
// that are still to be read; each UUID's own bytes are read before its area is written.
#include "batch.hpp"

#include "byte_order.hpp"
#include "entropy.hpp"
#include "sequence.hpp"
#include "time_fields.hpp"

namespace corvane {

Status new_v6_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* out) noexcept {
    if (unix_millis > kV6MaxUnixMillis) return Status::TimestampOutOfRange;
    if (count == 0) return Status::Ok;
    if (fill_random(out, std::uint64_t{count} * 8) != 0) return Status::RandomSourceFailed;
    const std::uint64_t high = fields::v6_high(unix_millis);
    for (std::size_t i = count; i-- > 0;) {
        const std::uint64_t low = fields::v6_low(out + 8 * i);
        store_be64(out + 16 * i, high);
        store_be64(out + 16 * i + 8, low);
    }
    return Status::Ok;
}

namespace {

// Writes UUIDs first..last-1 (downwards) with counter values starting from v_first at
// index 0 of the buffer. The 6 random bytes of UUID i are read with one 8-byte load at
// 6*i; its two extra bytes lie inside the buffer (which holds 16 bytes per UUID) and are
// shifted out.
inline void expand_v7(std::uint8_t* buffer, std::size_t first, std::size_t last, std::uint64_t t,
                      std::uint32_t v_first) noexcept {
    for (std::size_t i = last; i-- > first;) {
        const std::uint32_t v = v_first + static_cast<std::uint32_t>(i);
        const std::uint64_t random = load_be64(buffer + 6 * i) >> 16;
        store_be64(buffer + 16 * i, fields::v7_high(t, v));
        store_be64(buffer + 16 * i + 8, std::uint64_t{fields::v7_variant_counter(v)} << 48 | random);
    }
}

}  // namespace

GenerationResult new_v7_batch(std::uint64_t unix_millis, std::uint32_t count, std::uint8_t* buffer,
                              std::uint64_t buffer_len) noexcept {
    if (unix_millis >= kV7TimeLimit) return {Status::TimestampOutOfRange, 0};
    if (count == 0) return {};
    if (count > kMaxV7Batch) return {Status::CountTooLarge, 0};
    if (buffer_len < std::uint64_t{count} * 16) return {Status::BufferTooShort, 0};

    V7Run run;
    if (const GenerationResult reserved = reserve_v7_run(unix_millis, count, &run); !reserved.ok()) return reserved;
    return mint_v7_run(run, 0, count, buffer);
}

GenerationResult reserve_v7_run(std::uint64_t unix_millis, std::uint32_t count, V7Run* run) noexcept {
    if (!place_v7_carrying(unix_millis, reserve_sequence(count) + 1, count, run))
        return {Status::TimestampOutOfRange, 0};
    return {};
}

GenerationResult mint_v7_run(const V7Run& run, std::uint32_t start, std::uint32_t count, std::uint8_t* out) noexcept {
    if (const std::int32_t code = fill_random(out, std::uint64_t{count} * 6); code != 0)
        return {Status::RandomSourceFailed, code};

    const std::uint32_t before_wrap = v7_values_before_wrap(run, start, count);
    expand_v7(out, before_wrap, count, run.unix_millis + 1, run.first + start);
    expand_v7(out, 0, before_wrap, run.unix_millis, run.first + start);
    return {};
}

}  // namespace corvane
