/* Shows the two byte orders of a v7 UUID and what the readers find in each. */
#include <inttypes.h>
#include <stdio.h>

#include "corvane.h"

static void print_uuid(const char *label, const uint8_t *u) {
    printf("%-10s", label);
    for (int i = 0; i < 16; i++) printf(i == 4 || i == 6 || i == 8 || i == 10 ? "-%02x" : "%02x", u[i]);
    printf("\n");
}

int main(void) {
    const uint32_t v = corvane_version();
    printf("corvane %u.%u.%u\n", v >> 16, (v >> 8) & 0xFF, v & 0xFF);

    /* 2026-12-15T00:00:00.000Z, counter field 1, random tail. */
    uint8_t u[16] = {0x01, 0xa2, 0x76, 0xff, 0xb8, 0x00, 0x70, 0x00,
                     0x80, 0x01, 0x3a, 0x6e, 0x42, 0x9f, 0xd1, 0x07};
    for (uint32_t layout = CORVANE_LAYOUT_RFC; layout <= CORVANE_LAYOUT_SQL; layout++) {
        uint64_t ms = 0;
        const uint32_t found = uuid_get_timestamp(u, layout, &ms);
        print_uuid(layout == CORVANE_LAYOUT_RFC ? "RFC order" : "SQL order", u);
        printf("          version %" PRIu32 ", unix ms %" PRIu64 "\n", found, ms);
        if (layout == CORVANE_LAYOUT_RFC) uuid_v7_to_sql_order(u);
    }
    return 0;
}
