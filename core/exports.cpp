// The C ABI: every export is a one-line forward into the core.
#define CORVANE_BUILDING 1
#include "corvane.h"

#include "inspect.hpp"
#include "layout.hpp"
#include "timestamp.hpp"

namespace {
constexpr std::uint32_t kMajor = 0, kMinor = 8, kPatch = 0;
}

extern "C" {

uint32_t corvane_version(void) { return kMajor << 16 | kMinor << 8 | kPatch; }

void uuid_v6_to_sql_order(uint8_t* uuid_value) { corvane::v6_to_sql_order(uuid_value); }
void uuid_v6_to_rfc_order(uint8_t* uuid_value) { corvane::v6_to_rfc_order(uuid_value); }
void uuid_v7_to_sql_order(uint8_t* uuid_value) { corvane::v7_to_sql_order(uuid_value); }
void uuid_v7_to_rfc_order(uint8_t* uuid_value) { corvane::v7_to_rfc_order(uuid_value); }

uint32_t uuid_version(const uint8_t* uuid_value, uint32_t layout) { return corvane::version(uuid_value, layout); }
uint32_t uuid_variant(const uint8_t* uuid_value) { return corvane::variant(uuid_value); }
bool uuid_is_rfc(const uint8_t* uuid_value, uint32_t version, uint32_t layout) {
    return corvane::is_rfc(uuid_value, version, layout);
}

uint64_t uuid_v6_unix_millis(const uint8_t* uuid_value) { return corvane::v6_unix_millis_in(uuid_value, 1); }
uint64_t uuid_v7_unix_millis(const uint8_t* uuid_value) { return corvane::v7_unix_millis_in(uuid_value, 1); }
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
