/* Mints UUIDs through the C library at run time, so every run prints new values, and
 * shows the two byte orders of a v7 value and what the readers find in each. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime under a strict -std= */
#include <inttypes.h>
#include <stdio.h>
#include <time.h>

#include "corvane.h"

static void print_uuid(const char *label, const uint8_t *u) {
    printf("%-10s", label);
    for (int i = 0; i < 16; i++) printf(i == 4 || i == 6 || i == 8 || i == 10 ? "-%02x" : "%02x", u[i]);
    printf("\n");
}

/* The generators take the time as Unix milliseconds; the caller reads the clock. */
static uint64_t now_unix_millis(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

int main(void) {
    const uint32_t v = corvane_version();
    printf("corvane %u.%u.%u: values minted now from the system's random source\n", v >> 16, (v >> 8) & 0xFF, v & 0xFF);

    uint8_t u[16];
    if (uuid_new_v4(u) != CORVANE_OK) {
        fputs("uuid_new_v4: the random source failed\n", stderr);
        return 1;
    }
    print_uuid("v4", u);

    const uint64_t now = now_unix_millis();
    uint8_t batch[3 * 16];
    if (uuid_new_v7_batch(now, 3, batch) != CORVANE_OK) {
        fputs("uuid_new_v7_batch: the random source failed\n", stderr);
        return 1;
    }
    printf("three v7 values of Unix ms %" PRIu64 " from one counter step, increasing:\n", now);
    for (int i = 0; i < 3; i++) print_uuid("v7", batch + 16 * i);

    printf("the first of them in both byte orders, and the time read back from each:\n");
    for (uint32_t layout = CORVANE_LAYOUT_RFC; layout <= CORVANE_LAYOUT_SQL; layout++) {
        uint64_t ms = 0;
        const uint32_t found = uuid_get_timestamp(batch, layout, &ms);
        print_uuid(layout == CORVANE_LAYOUT_RFC ? "RFC order" : "SQL order", batch);
        printf("          version %" PRIu32 ", unix ms %" PRIu64 "\n", found, ms);
        if (layout == CORVANE_LAYOUT_RFC) uuid_v7_to_sql_order(batch);
    }
    return 0;
}
