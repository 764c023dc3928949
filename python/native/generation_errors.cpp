// The Python exception of each failed core generation, with the module's fixed texts.
#include "generation_errors.hpp"

#include <string_view>

#include "core/uuid_constants.hpp"

namespace corvane::py {

namespace {

constexpr std::string_view kV6Range = "unix_millis does not fit the 60-bit v6 timestamp field";
constexpr std::string_view kV7Range = "unix_millis must be non-negative and fit within 48 bits";
// Shared with kCountTooLargeText, so the core and the module raise the same text.
constexpr std::string_view kCountTooLarge = kCountTooLargeText;
constexpr std::string_view kCountPast32Bits = "buffer holds more UUIDs than one batch can mint (4294967295)";

// The random-source message names the core operation, as a C caller knows it.
constexpr std::string_view random_failure(Minting op) noexcept {
    // Each message names the C-level function behind the operation, as in "uuid_new_v7: random
    // source failure".
    switch (op) {
        case Minting::V4: return "uuid_new_v4: random source failure";
        case Minting::V6: return "uuid_new_v6: random source failure";
        case Minting::V7: return "uuid_new_v7: random source failure";
        case Minting::V6Batch: return "uuid_new_v6_batch: random source failure";
        case Minting::V7Batch: return "uuid_new_v7_batch: random source failure";
    }
    // Reached only for a value outside the five enumerators; it yields an empty text.
    return {};
}

constexpr bool is_v6(Minting op) noexcept { return op == Minting::V6 || op == Minting::V6Batch; }

}  // namespace

Error generation_error(Minting op, Status status) noexcept {
    // Each status maps to an error for the operations that can return it. V7 out of range gives a
    // ValueError with kV7Range, while V4 with the same status falls through to the internal
    // failure. CountTooLarge counts only for V7Batch.
    switch (status) {
        case Status::RandomSourceFailed: return Error::deferred(PyExc_RuntimeError, random_failure(op));
        case Status::TimestampOutOfRange:
            if (op == Minting::V4) break;
            return Error::deferred(PyExc_ValueError, is_v6(op) ? kV6Range : kV7Range);
        case Status::CountTooLarge:
            if (op != Minting::V7Batch) break;
            return Error::deferred(PyExc_ValueError, kCountTooLarge);
        case Status::Ok:
        case Status::BufferTooShort: break;
    }
    return Error::internal("a core generator returned a status it cannot return for this call");
}

bool check_batch_count(std::uint64_t count, std::uint64_t limit, Error& error) noexcept {
    if (count <= limit) return true;
    // A count equal to the limit passes. With kMaxBatchCount, 4294967296 gives kCountPast32Bits;
    // with kMaxV7Batch the core's kCountTooLarge text is used.
    error = Error::deferred(PyExc_ValueError, limit == kMaxV7Batch ? kCountTooLarge : kCountPast32Bits);
    return false;
}

}  // namespace corvane::py
