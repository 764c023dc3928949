/* The floors of bench/sqlite.py, as a SQLite extension of their own: what a SQL function
 * that returns 16 bytes costs SQLite by itself (floor_constant), and that plus one read
 * of 6 random bytes from the kernel per value (floor_entropy), what a v7 value cost before
 * the per-row generators drew from 256-byte reads. */
#include <sqlite3ext.h>
#include <unistd.h>

SQLITE_EXTENSION_INIT1

static const unsigned char kConstant[16] = {0x01, 0x8b, 0xcf, 0xe5, 0x68, 0x00, 0x70, 0x00,
                                            0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

static void floor_constant(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    (void)argc;
    (void)argv;
    sqlite3_result_blob(ctx, kConstant, 16, SQLITE_STATIC);
}

static void floor_entropy(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    unsigned char value[16];
    (void)argc;
    (void)argv;
    for (int i = 0; i < 10; ++i) value[i] = kConstant[i];
    if (getentropy(value + 10, 6) != 0) {
        sqlite3_result_error(ctx, "floor_entropy: getentropy failed", -1);
        return;
    }
    sqlite3_result_blob(ctx, value, 16, SQLITE_TRANSIENT);
}

int sqlite3_sqlitefloor_init(sqlite3 *db, char **error, const sqlite3_api_routines *api) {
    (void)error;
    SQLITE_EXTENSION_INIT2(api);
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function(db, "floor_constant", 0, flags, 0, floor_constant, 0, 0);
    if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "floor_entropy", 0, flags, 0, floor_entropy, 0, 0);
    return rc;
}
