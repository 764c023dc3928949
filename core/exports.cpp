// The C ABI: every export is a one-line forward into the core, and the header's macros are
// checked against the core's own numbers.
#define CORVANE_BUILDING 1
#include "corvane.h"

#include "batch.hpp"
#include "inspect.hpp"
#include "layout.hpp"
#include "single_uuid.hpp"
#include "status.hpp"
#include "timestamp.hpp"
#include "uuid_constants.hpp"
#include "version.hpp"

// The header's macros restate the core's own numbers for C callers; they must not drift.
static_assert(CORVANE_LAYOUT_RFC == corvane::kLayoutRfc && CORVANE_LAYOUT_SQL == corvane::kLayoutSql);
// Each Status enumerator, cast to its unsigned value, must equal the header's macro; renumbering
// the enum then stops the build instead of handing C callers codes that mean something else.
static_assert(CORVANE_OK == static_cast<unsigned>(corvane::Status::Ok));
static_assert(CORVANE_RANDOM_SOURCE_FAILED == static_cast<unsigned>(corvane::Status::RandomSourceFailed));
static_assert(CORVANE_TIMESTAMP_OUT_OF_RANGE == static_cast<unsigned>(corvane::Status::TimestampOutOfRange));
static_assert(CORVANE_BUFFER_TOO_SHORT == static_cast<unsigned>(corvane::Status::BufferTooShort));
static_assert(CORVANE_COUNT_TOO_LARGE == static_cast<unsigned>(corvane::Status::CountTooLarge));
// The batch limit and the last v6 millisecond are checked the same way, so the limits C callers
// read match the ones the core enforces.
static_assert(CORVANE_MAX_V7_BATCH == corvane::kMaxV7Batch);
static_assert(CORVANE_V6_MAX_UNIX_MILLIS == corvane::kV6MaxUnixMillis);

extern "C" {

uint32_t corvane_version(void) { return corvane::kPackedVersion; }

uint32_t uuid_new_v4(uint8_t* out) { return static_cast<uint32_t>(corvane::new_v4(out)); }
// new_v5 returns nothing and cannot fail, so this export always answers 0; name_len is widened to
// size_t on the way in.
uint32_t uuid_new_v5(const uint8_t* namespace_uuid, const uint8_t* name, uint32_t name_len, uint8_t* out) {
    corvane::new_v5(namespace_uuid, name, name_len, out);
    return 0;
}
uint32_t uuid_new_v6(uint64_t unix_millis, uint8_t* out) {
    return static_cast<uint32_t>(corvane::new_v6(unix_millis, out));
}
uint32_t uuid_new_v7(uint64_t unix_millis, uint8_t* out) {
    // Only the status of the GenerationResult crosses the ABI; the entropy error code it carries
    // is dropped here.
    return static_cast<uint32_t>(corvane::new_v7(unix_millis, out).status);
}
uint32_t uuid_new_v6_batch(uint64_t unix_millis, uint32_t count, uint8_t* out) {
    // out also serves as scratch for the count * 8 random bytes, so the caller must give count *
    // 16 bytes; nothing here checks that.
    return static_cast<uint32_t>(corvane::new_v6_batch(unix_millis, count, out));
}
uint32_t uuid_new_v7_batch(uint64_t unix_millis, uint32_t count, uint8_t* out) {
    // buffer_len is taken as exactly count * 16, computed in 64 bits so a count near 2^32 cannot
    // wrap; BufferTooShort therefore never comes back through this export, while counts above
    // CORVANE_MAX_V7_BATCH still give CountTooLarge.
    return static_cast<uint32_t>(corvane::new_v7_batch(unix_millis, count, out, uint64_t{count} * 16).status);
}

void uuid_v6_to_sql_order(uint8_t* uuid_value) { corvane::v6_to_sql_order(uuid_value); }
void uuid_v6_to_rfc_order(uint8_t* uuid_value) { corvane::v6_to_rfc_order(uuid_value); }
void uuid_v7_to_sql_order(uint8_t* uuid_value) { corvane::v7_to_sql_order(uuid_value); }
void uuid_v7_to_rfc_order(uint8_t* uuid_value) { corvane::v7_to_rfc_order(uuid_value); }

// Any layout other than the two asserted layout macros answers 0 here and false from uuid_is_rfc.
uint32_t uuid_version(const uint8_t* uuid_value, uint32_t layout) { return corvane::version(uuid_value, layout); }
uint32_t uuid_variant(const uint8_t* uuid_value) { return corvane::variant(uuid_value); }
bool uuid_is_rfc(const uint8_t* uuid_value, uint32_t version, uint32_t layout) {
    return corvane::is_rfc(uuid_value, version, layout);
}

// These two read RFC-order bytes only; the _in forms below take the layout from the caller.
uint64_t uuid_v6_unix_millis(const uint8_t* uuid_value) {
    return corvane::v6_unix_millis_in(uuid_value, corvane::kLayoutRfc);
}
uint64_t uuid_v7_unix_millis(const uint8_t* uuid_value) {
    return corvane::v7_unix_millis_in(uuid_value, corvane::kLayoutRfc);
}
uint64_t uuid_v6_unix_millis_in(const uint8_t* uuid_value, uint32_t layout) {
    return corvane::v6_unix_millis_in(uuid_value, layout);
}
uint64_t uuid_v7_unix_millis_in(const uint8_t* uuid_value, uint32_t layout) {
    return corvane::v7_unix_millis_in(uuid_value, layout);
}
uint32_t uuid_get_timestamp(const uint8_t* uuid_value, uint32_t layout, uint64_t* out_millis) {
    return corvane::get_timestamp(uuid_value, layout, out_millis);
}

}  // extern "C"
