/* A C99 caller: includes the public header, links libcorvane.so, and needs neither
 * C++ headers nor Python. */
#include <stdio.h>
#include <string.h>

#include "corvane.h"

/* A static int starts at zero; every failed CHECK adds one, and main returns 1 when any failed. */
static int failures;

/* The do-while(0) makes the macro one statement; #cond prints the condition's source text, and no
   check stops the run. */
#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            failures++;                                                        \
        }                                                                      \
    } while (0)

int main(void) {
    /* The packed version holds the major number from bit 16 up, the minor in bits 8 to 15 and the
       patch in bits 0 to 7. */
    const uint32_t packed = corvane_version();
    CHECK((packed >> 16) == EXPECTED_MAJOR && ((packed >> 8) & 0xFFu) == EXPECTED_MINOR &&
          (packed & 0xFFu) == EXPECTED_PATCH);

    /* The timestamp 0x0123456789AB fills bytes 0 to 5, byte 6 starts with the version nibble 7,
       and byte 8, 0x9F, starts with the variant bits 10; the array is rewritten in place. */
    uint8_t v7[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x7C, 0xDE, 0x9F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    /* In SQL order the six timestamp bytes end the value, and bytes 12 to 15 of the v7 value lead
       it. */
    const uint8_t sql[16] = {0x78, 0x9A, 0xBC, 0xDE, 0x34, 0x56, 0xF1, 0x72,
                             0xB3, 0x79, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    uuid_v7_to_sql_order(v7);
    CHECK(memcmp(v7, sql, 16) == 0);

    uint64_t millis = 0;
    CHECK(uuid_get_timestamp(v7, CORVANE_LAYOUT_SQL, &millis) == 7u);
    CHECK(millis == UINT64_C(0x0123456789AB));
    CHECK(uuid_v7_unix_millis_in(v7, CORVANE_LAYOUT_SQL) == UINT64_C(0x0123456789AB));
    CHECK(uuid_is_rfc(v7, 7, CORVANE_LAYOUT_SQL));

    if (failures) return 1;
    puts("c_caller: ok");
    return 0;
}
