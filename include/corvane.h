/* corvane: v4, v5, v6 and v7 UUIDs, their byte layouts and their timestamps.
 *
 * Every UUID crosses this interface as a pointer to 16 bytes with no alignment
 * requirement. Generators write RFC 9562 byte order (layout 1) and return a
 * status code; readers and inspectors accept any 16 bytes. No function
 * allocates, checks pointers, prints or aborts, and every one may be called
 * from any thread. Valid C99 and C++. */
#ifndef CORVANE_H
#define CORVANE_H

#include <stdbool.h>
#include <stdint.h>

#if defined(CORVANE_BUILDING)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Layout codes: the byte order a UUID is held in. */
#define CORVANE_LAYOUT_RFC 1u /* RFC 9562 order */
#define CORVANE_LAYOUT_SQL 2u /* the order SQL Server sorts v6/v7 values by time in */

/* Status codes of the generators. CORVANE_BUFFER_TOO_SHORT is the core's report of a v7
 * batch buffer shorter than count * 16 bytes; uuid_new_v7_batch takes its length from
 * count, so no export returns it. */
#define CORVANE_OK 0u
#define CORVANE_RANDOM_SOURCE_FAILED 1u
#define CORVANE_TIMESTAMP_OUT_OF_RANGE 2u
#define CORVANE_BUFFER_TOO_SHORT 3u
#define CORVANE_COUNT_TOO_LARGE 4u

/* Largest count one v7 batch accepts: the size of the 26-bit counter field. */
#define CORVANE_MAX_V7_BATCH 67108864u
/* Largest Unix millisecond whose v6 timestamp fits 60 bits (5236-03-31T21:21:00.684Z). */
#define CORVANE_V6_MAX_UNIX_MILLIS UINT64_C(103072857660684)

/** Library version packed as major << 16 | minor << 8 | patch. */
CORVANE_API uint32_t corvane_version(void);

/** Mints a random v4 UUID into out; 0, or 1 when the random source fails (out untouched). */
CORVANE_API uint32_t uuid_new_v4(uint8_t *out);
/** Mints the SHA-1 v5 UUID of namespace followed by name_len bytes of name (null when 0); always 0. */
CORVANE_API uint32_t uuid_new_v5(const uint8_t *namespace_uuid, const uint8_t *name, uint32_t name_len, uint8_t *out);
/** Mints a v6 UUID for unix_millis; 0, 1 (random source) or 2 (above CORVANE_V6_MAX_UNIX_MILLIS). */
CORVANE_API uint32_t uuid_new_v6(uint64_t unix_millis, uint8_t *out);
/** Mints a v7 UUID for unix_millis with the next process-wide counter value; 0, 1 or 2 (2^48 or more). */
CORVANE_API uint32_t uuid_new_v7(uint64_t unix_millis, uint8_t *out);
/** Mints count v6 UUIDs sharing one timestamp into out (count * 16 bytes); 0, 1 or 2. */
CORVANE_API uint32_t uuid_new_v6_batch(uint64_t unix_millis, uint32_t count, uint8_t *out);
/** Mints count strictly increasing v7 UUIDs into out (count * 16 bytes); 0, 1, 2 or 4. */
CORVANE_API uint32_t uuid_new_v7_batch(uint64_t unix_millis, uint32_t count, uint8_t *out);

/** Rewrites a v6 UUID in place from RFC order to SQL order. */
CORVANE_API void uuid_v6_to_sql_order(uint8_t *uuid_value);
/** Rewrites a v6 UUID in place from SQL order to RFC order. */
CORVANE_API void uuid_v6_to_rfc_order(uint8_t *uuid_value);
/** Rewrites a v7 UUID in place from RFC order to SQL order. */
CORVANE_API void uuid_v7_to_sql_order(uint8_t *uuid_value);
/** Rewrites a v7 UUID in place from SQL order to RFC order. */
CORVANE_API void uuid_v7_to_rfc_order(uint8_t *uuid_value);

/** Version of a UUID held in layout: the nibble 0-15 in RFC order; 6, 7 or 0 in SQL order; 0 for another layout. */
CORVANE_API uint32_t uuid_version(const uint8_t *uuid_value, uint32_t layout);
/** Variant of an RFC-order UUID: 1 NCS, 2 RFC 9562, 3 Microsoft, 4 future. */
CORVANE_API uint32_t uuid_variant(const uint8_t *uuid_value);
/** Whether uuid_value is an RFC 9562 UUID of version in layout (false for any other layout). */
CORVANE_API bool uuid_is_rfc(const uint8_t *uuid_value, uint32_t version, uint32_t layout);

/** Unix milliseconds of an RFC-order v6 UUID (0 before 1970); no version check. */
CORVANE_API uint64_t uuid_v6_unix_millis(const uint8_t *uuid_value);
/** Unix milliseconds of an RFC-order v7 UUID; no version check. */
CORVANE_API uint64_t uuid_v7_unix_millis(const uint8_t *uuid_value);
/** Unix milliseconds of a v6 UUID held in layout; 0 for another layout. */
CORVANE_API uint64_t uuid_v6_unix_millis_in(const uint8_t *uuid_value, uint32_t layout);
/** Unix milliseconds of a v7 UUID held in layout; 0 for another layout. */
CORVANE_API uint64_t uuid_v7_unix_millis_in(const uint8_t *uuid_value, uint32_t layout);
/** Recognises a v6 or v7 UUID in layout: returns 6 or 7 and writes its time to *out_millis, or 0 and writes nothing. */
CORVANE_API uint32_t uuid_get_timestamp(const uint8_t *uuid_value, uint32_t layout, uint64_t *out_millis);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_H */
