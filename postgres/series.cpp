// uuid7_series(n [, ts]): n v7 values, strictly increasing, whose counter values are all
// reserved in one step, as the core's batches reserve them, then minted a chunk at a time
// into a fixed buffer, so that a million rows cost neither a million reservations nor a
// 16 MB buffer.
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
    V7Run run;
    std::uint32_t chunk_start;  // index of the first value in `values`
    std::uint8_t values[kChunk * 16];
};

std::uint32_t count_argument(std::int64_t n) {
    if (n < 0 || n > kMaxV7Batch)
        ereport(ERROR, (errcode(n < 0 ? ERRCODE_INVALID_PARAMETER_VALUE : ERRCODE_NUMERIC_VALUE_OUT_OF_RANGE),
                        errmsg("%s: n must be from 0 to %u, not " INT64_FORMAT, kName, kMaxV7Batch, n)));
    return static_cast<std::uint32_t>(n);
}

// Reserves the series' values on the first call; given_millis is null for the clock's time.
void start(FunctionCallInfo fcinfo, const std::uint64_t* given_millis) {
    FuncCallContext* call = SRF_FIRSTCALL_INIT();
    const std::uint32_t count = count_argument(PG_GETARG_INT64(0));
    call->max_calls = count;
    if (count == 0) return;
    V7Run run;
    if (given_millis == nullptr) {
        reserve_v7(kName, clock_millis(kName), count, &run);
    } else {
        reserve_v7(kName, 0, count, &run);
        run.unix_millis = *given_millis;
        // The values after the counter's wrap go to the next millisecond, which the last one lacks.
        if (run.room < count && *given_millis == kV7TimeLimit - 1)
            ereport(ERROR, (errcode(ERRCODE_DATETIME_FIELD_OVERFLOW),
                            errmsg("%s: the values would need a millisecond past the v7 range", kName)));
    }
    auto* series = static_cast<Series*>(MemoryContextAlloc(call->multi_call_memory_ctx, sizeof(Series)));
    series->run = run;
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
        if (!mint_v7_run(series->run, index, left < kChunk ? left : kChunk, series->values).ok())
            random_source_failed(kName);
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
