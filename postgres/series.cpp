// uuid7_series(n [, ts]): n v7 values, strictly increasing, minted a chunk at a time into a
// fixed buffer as the rows are handed out, so that a million rows cost neither a million
// placements nor a 16 MB buffer.
//
// Of the clock, each chunk is placed when its first row is asked for, after the last value
// of the clock handed out then: a series read in part has moved the clock's position only
// by the chunks it minted, and values minted elsewhere meanwhile may fall between its
// chunks. At a time given, all n values are placed at the start, in that millisecond.
#include <cstdint>

#include "core/batch.hpp"
#include "core/uuid_constants.hpp"
#include "pg.hpp"
#include "v7_state.hpp"
#include "values.hpp"

using namespace corvane;
using namespace corvane::pg;

namespace {

constexpr char kName[] = "uuid7_series";
// 512 values: 3 KiB of random bytes, read in 12 calls of 256 bytes.
constexpr std::uint32_t kChunk = 512;

struct Series {
    bool of_clock;
    V7Run run;                  // of the current chunk (of the clock) or of the whole series
    std::uint32_t chunk_start;  // index of the first value in `values`
    std::uint8_t values[kChunk * 16];
};

std::uint32_t count_argument(std::int64_t n) {
    if (n < 0 || n > kMaxV7Batch)
        ereport(ERROR, (errcode(n < 0 ? ERRCODE_INVALID_PARAMETER_VALUE : ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
                        errmsg("%s: n must be from 0 to %u, not " INT64_FORMAT, kName, kMaxV7Batch, n)));
    return static_cast<std::uint32_t>(n);
}

// Sets the series up on the first call; given_millis is null for the clock's time.
void start(FunctionCallInfo fcinfo, const std::uint64_t* given_millis) {
    FuncCallContext* call = SRF_FIRSTCALL_INIT();
    const std::uint32_t count = count_argument(PG_GETARG_INT64(0));
    call->max_calls = count;
    if (count == 0) return;
    auto* series = static_cast<Series*>(MemoryContextAlloc(call->multi_call_memory_ctx, sizeof(Series)));
    series->of_clock = given_millis == nullptr;
    if (!series->of_clock) series->run = place_given_values(*given_millis, count);
    series->chunk_start = 0;
    call->user_fctx = series;
}

Datum next(FunctionCallInfo fcinfo) {
    FuncCallContext* call = SRF_PERCALL_SETUP();
    if (call->call_cntr >= call->max_calls) SRF_RETURN_DONE(call);
    auto* series = static_cast<Series*>(call->user_fctx);
    const auto index = static_cast<std::uint32_t>(call->call_cntr);
    if (index == 0 || index - series->chunk_start == kChunk) {
        const std::uint32_t left = static_cast<std::uint32_t>(call->max_calls) - index;
        const std::uint32_t chunk = left < kChunk ? left : kChunk;
        // A chunk of the clock is a run of its own; one at a given time is a piece of the whole.
        const std::uint32_t start = series->of_clock ? 0 : index;
        if (series->of_clock) series->run = place_clock_values(kName, chunk);
        if (!mint_v7_run(series->run, start, chunk, series->values).ok()) random_source_failed(kName);
        series->chunk_start = index;
    }
    SRF_RETURN_NEXT(call, uuid_datum(series->values + 16 * (index - series->chunk_start)));
}

}  // namespace

CORVANE_PG_FUNCTION(corvane_uuid7_series_now) {
    if (SRF_IS_FIRSTCALL()) start(fcinfo, nullptr);
    return next(fcinfo);
}

CORVANE_PG_FUNCTION(corvane_uuid7_series_at) {
    if (SRF_IS_FIRSTCALL()) {
        const std::uint64_t millis = millis_argument(kName, PG_GETARG_TIMESTAMPTZ(1), kV7TimeLimit - 1);
        start(fcinfo, &millis);
    }
    return next(fcinfo);
}
