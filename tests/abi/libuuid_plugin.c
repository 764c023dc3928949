/* A plugin built on util-linux's libuuid, whose uuid_variant has other codes. */
#include <uuid/uuid.h>

__attribute__((visibility("default"))) int plugin_variant(const unsigned char *bytes) {
    uuid_t u;
    for (int i = 0; i < 16; i++) u[i] = bytes[i];
    return uuid_variant(u);
}
