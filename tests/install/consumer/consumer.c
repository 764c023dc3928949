/* Built against an installed corvane, once through CMake and once through pkg-config. */
#include <stdio.h>

#include <corvane.h>

int main(void) {
    uint8_t u[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x7C, 0xDE, 0x9F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    uuid_v7_to_sql_order(u);
    uint64_t ms = 0;
    if (corvane_version() != EXPECTED_PACKED || uuid_get_timestamp(u, CORVANE_LAYOUT_SQL, &ms) != 7u ||
        ms != 0x0123456789ABu) {
        fputs("consumer: unexpected answer\n", stderr);
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
