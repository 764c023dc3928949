// Outcomes of the generators. The numbers are the status codes the C exports return;
// the non-zero ones are the kinds of GenerationError.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

enum class Status : std::uint8_t {
    Ok = 0,
    RandomSourceFailed = 1,
    TimestampOutOfRange = 2,
    BufferTooShort = 3,
    CountTooLarge = 4,
};

// Result of a v7 operation: success, or a GenerationError kind together with the
// entropy error code of a failed random fill (meaningful for RandomSourceFailed only).
struct [[nodiscard]] GenerationResult {
    Status status = Status::Ok;
    std::int32_t entropy_code = 0;

    constexpr bool ok() const noexcept { return status == Status::Ok; }
};

// The text of CountTooLarge, which the Python module raises as it is.
inline constexpr char kCountTooLargeText[] = "batch count exceeds the 26-bit counter space (67108864 per call)";

// What a TimestampOutOfRange of a v7 batch at the last millisecond, 2^48 - 1, means when
// its counter values cross the 26-bit wrap: the time fits, but there is no next
// millisecond to carry the values after the wrap to. The column fills and the SQLite
// extension's uuid7_series put the time argument's name before it.
inline constexpr char kLastMillisecondWrapText[] =
    "is the last v7 millisecond, which leaves no room to carry the counter wrap this batch crosses";

// Writes the message text of a failed result into buf (always NUL-terminated, cut to fit)
// and returns the length of the full text.
std::size_t format_generation_error(GenerationResult result, char* buf, std::size_t size) noexcept;

}  // namespace corvane
