// uuid7_series(n [, unix_ms]), a table-valued function for backfills: n v7 values, strictly
// increasing, minted a chunk at a time into the cursor's fixed buffer as the rows are read,
// so that a million rows cost neither a million placings nor a 16 MB buffer. The values of
// a time given are placed all at once when the statement starts (they all fit in that
// millisecond); those of the clock a chunk at a time, each after the clock's position as it
// stands then (v7_position.hpp), so that a series read one row moves the position by one
// chunk at most, never by the values it did not hand out.
#include <cstring>

#include "core/batch.hpp"
#include "core/uuid_constants.hpp"
#include "sql_functions.hpp"
#include "sql_values.hpp"
#include "v7_position.hpp"

namespace corvane::sql {
namespace {

constexpr char kName[] = "uuid7_series";
// 512 values: 3 KiB of random bytes, read in 12 calls of 256 bytes.
constexpr std::uint32_t kChunk = 512;

enum Column { kValue = 0, kCount = 1, kMillis = 2 };
// idxNum bit: the call gave unix_ms.
constexpr int kGivenMillis = 1;

struct Cursor {
    sqlite3_vtab_cursor base;
    bool of_clock;
    // The place of the whole series (a time given), or of the chunk in `values` (the clock).
    V7Run run;
    std::uint64_t first_millis;  // of the series' first value
    std::uint32_t count;         // 0 when it has none
    std::uint32_t index;         // of the current value within the series
    std::uint32_t chunk_start;   // index of the first value in `values`
    std::uint8_t values[kChunk * 16];
};

int fail(sqlite3_vtab* table, const ErrorText& error) noexcept {
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", error.c_str());
    return table->zErrMsg == nullptr ? SQLITE_NOMEM : SQLITE_ERROR;
}

int fail_generation(sqlite3_vtab* table, GenerationResult result) noexcept {
    char text[200];
    format_generation_error(result, text, sizeof text);
    return fail(table, ErrorText(kName, "%s", text));
}

// Mints the chunk of values that begins at `start`.
int mint_chunk(Cursor* cursor, std::uint32_t start) noexcept {
    sqlite3_vtab* table = cursor->base.pVtab;
    const std::uint32_t left = cursor->count - start;
    const std::uint32_t n = left < kChunk ? left : kChunk;
    std::uint32_t in_run = start;
    if (cursor->of_clock) {
        std::uint64_t now;
        if (ErrorText error; !clock_millis(kName, kV7TimeLimit - 1, &now, &error)) return fail(table, error);
        if (!place_clock_values(now, n, &cursor->run)) return fail(table, no_next_millisecond(kName));
        in_run = 0;
    }
    if (start == 0) cursor->first_millis = cursor->run.unix_millis;
    cursor->chunk_start = start;
    if (const GenerationResult result = mint_v7_run(cursor->run, in_run, n, cursor->values); !result.ok())
        return fail_generation(table, result);
    return SQLITE_OK;
}

int series_connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) noexcept {
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(value BLOB, n HIDDEN, unix_ms HIDDEN)");
    if (rc != SQLITE_OK) return rc;
    auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (table == nullptr) return SQLITE_NOMEM;
    std::memset(table, 0, sizeof *table);
    // Like the generator functions, the table may serve views and triggers with trusted_schema off.
    sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
    *out = table;
    return SQLITE_OK;
}

int series_disconnect(sqlite3_vtab* table) noexcept {
    sqlite3_free(table);
    return SQLITE_OK;
}

// n must come as an argument, and unix_ms may; the values come out in ascending order.
int series_best_index(sqlite3_vtab* table, sqlite3_index_info* info) noexcept {
    int count_at = -1;
    int millis_at = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (constraint.iColumn != kCount && constraint.iColumn != kMillis) continue;
        // A join order that cannot supply the argument yet: another plan will.
        if (!constraint.usable) return SQLITE_CONSTRAINT;
        (constraint.iColumn == kCount ? count_at : millis_at) = i;
    }
    if (count_at < 0) return fail(table, ErrorText(kName, "n is required, as in uuid7_series(n)"));
    info->aConstraintUsage[count_at] = {1, 1};
    info->idxNum = 0;
    if (millis_at >= 0) {
        info->aConstraintUsage[millis_at] = {2, 1};
        info->idxNum = kGivenMillis;
    }
    if (info->nOrderBy >= 1 && (info->aOrderBy[0].iColumn == kValue || info->aOrderBy[0].iColumn == -1) &&
        !info->aOrderBy[0].desc) {
        info->orderByConsumed = 1;
    }
    info->estimatedCost = 1000;
    info->estimatedRows = 1000;
    return SQLITE_OK;
}

int series_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) noexcept {
    auto* cursor = static_cast<Cursor*>(sqlite3_malloc64(sizeof(Cursor)));
    if (cursor == nullptr) return SQLITE_NOMEM;
    std::memset(cursor, 0, sizeof(Cursor));
    *out = &cursor->base;
    return SQLITE_OK;
}

int series_close(sqlite3_vtab_cursor* base) noexcept {
    sqlite3_free(base);
    return SQLITE_OK;
}

int series_filter(sqlite3_vtab_cursor* base, int index_number, const char*, int argc, sqlite3_value** argv) noexcept {
    auto* cursor = reinterpret_cast<Cursor*>(base);
    sqlite3_vtab* table = base->pVtab;
    // The same cursor runs again for each row of a join: the last series ends here.
    cursor->count = 0;
    cursor->index = 0;
    // NULL in, no rows out.
    if (any_null(argc, argv)) return SQLITE_OK;
    std::uint64_t count;
    if (!whole_number(argv[0], kMaxV7Batch, &count))
        return fail(table,
                    ErrorText(kName, "n must be an integer from 0 to %u, not %s", kMaxV7Batch, describe(argv[0]).text));
    cursor->of_clock = (index_number & kGivenMillis) == 0;
    std::uint64_t millis = 0;
    if (!cursor->of_clock && !whole_number(argv[1], kV7TimeLimit - 1, &millis))
        return fail(table, ErrorText(kName, "unix_ms must be an integer from 0 to %llu, not %s",
                                     static_cast<unsigned long long>(kV7TimeLimit - 1), describe(argv[1]).text));
    if (count == 0) return SQLITE_OK;
    if (!cursor->of_clock) cursor->run = place_given_values(millis, static_cast<std::uint32_t>(count));
    cursor->count = static_cast<std::uint32_t>(count);
    return mint_chunk(cursor, 0);
}

int series_next(sqlite3_vtab_cursor* base) noexcept {
    auto* cursor = reinterpret_cast<Cursor*>(base);
    ++cursor->index;
    if (cursor->index < cursor->count && cursor->index == cursor->chunk_start + kChunk)
        return mint_chunk(cursor, cursor->index);
    return SQLITE_OK;
}

int series_eof(sqlite3_vtab_cursor* base) noexcept {
    const auto* cursor = reinterpret_cast<const Cursor*>(base);
    return cursor->index >= cursor->count;
}

int series_column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int column) noexcept {
    auto* cursor = reinterpret_cast<Cursor*>(base);
    switch (column) {
        case kValue: result_uuid(ctx, cursor->values + 16 * (cursor->index - cursor->chunk_start)); break;
        case kCount: sqlite3_result_int64(ctx, cursor->count); break;
        // The millisecond of the first value: the time given, or the clock's (or the
        // later one the clock's position took, v7_position.hpp).
        default: sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(cursor->first_millis)); break;
    }
    return SQLITE_OK;
}

int series_rowid(sqlite3_vtab_cursor* base, sqlite_int64* out) noexcept {
    *out = reinterpret_cast<const Cursor*>(base)->index + 1;
    return SQLITE_OK;
}

// Eponymous only (no xCreate): the table exists in every schema as uuid7_series and
// cannot be created under another name. Members are set by name, so that the headers of
// newer SQLite versions, which add members, leave the others zero.
sqlite3_module series_module() noexcept {
    sqlite3_module m{};
    m.xConnect = series_connect;
    m.xBestIndex = series_best_index;
    m.xDisconnect = series_disconnect;
    m.xOpen = series_open;
    m.xClose = series_close;
    m.xFilter = series_filter;
    m.xNext = series_next;
    m.xEof = series_eof;
    m.xColumn = series_column;
    m.xRowid = series_rowid;
    return m;
}

const sqlite3_module kModule = series_module();

}  // namespace

int register_series(sqlite3* db) noexcept { return sqlite3_create_module(db, kName, &kModule, nullptr); }

}  // namespace corvane::sql
