/* Linked against libcorvane.so first and against a plugin that calls libuuid: each
 * uuid_variant call must reach its own library, as the versioned symbols ensure. */
#include <stdio.h>

#include "corvane.h"

int plugin_variant(const unsigned char *bytes);

int main(void) {
    const struct {
        unsigned char byte8;
        uint32_t corvane_code; /* 1 NCS, 2 RFC 9562, 3 Microsoft, 4 future */
        int libuuid_code;      /* UUID_VARIANT_NCS 0, DCE 1, MICROSOFT 2, OTHER 3 */
    } cases[] = {{0x00, 1, 0}, {0x80, 2, 1}, {0xC0, 3, 2}, {0xE0, 4, 3}};
    int failures = 0;
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        unsigned char bytes[16] = {0};
        bytes[8] = cases[i].byte8;
        const uint32_t ours = uuid_variant(bytes);
        const int theirs = plugin_variant(bytes);
        if (ours != cases[i].corvane_code || theirs != cases[i].libuuid_code) {
            fprintf(stderr, "byte 8 = 0x%02X: corvane %u (want %u), libuuid %d (want %d)\n", cases[i].byte8, ours,
                    cases[i].corvane_code, theirs, cases[i].libuuid_code);
            failures++;
        }
    }
    if (failures) return 1;
    puts("symbol_coexistence: ok");
    return 0;
}
