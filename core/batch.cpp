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
// index 0 of the batch. The 6 random bytes of UUID i are read with one 8-byte load at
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

    const std::uint32_t first = reserve_sequence(count) + 1;
    // How many of the batch's values come before the 26-bit counter field wraps to 0;
    // the values from there on move to the next millisecond so the batch keeps rising.
    const std::uint32_t room = kMaxV7Batch - (first & (kMaxV7Batch - 1));
    if (unix_millis == kV7TimeLimit - 1 && room < count) return {Status::TimestampOutOfRange, 0};

    if (const std::int32_t code = fill_random(buffer, std::uint64_t{count} * 6); code != 0)
        return {Status::RandomSourceFailed, code};

    const std::size_t before_wrap = room < count ? room : count;
    expand_v7(buffer, before_wrap, count, unix_millis + 1, first);
    expand_v7(buffer, 0, before_wrap, unix_millis, first);
    return {};
}

}  // namespace corvane
