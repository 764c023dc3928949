// corvane's PostgreSQL extension: the module's magic block and its load-time set-up. The
// SQL functions are in generators.cpp, readers.cpp and series.cpp; corvane--<version>.sql
// declares them.
#include "pg.hpp"
#include "v7_state.hpp"

// CORVANE_PG_VERSION: the library's version, which the Makefile reads from core/version.hpp.
extern "C" {
#ifdef PG_MODULE_MAGIC_EXT
PG_MODULE_MAGIC_EXT(.name = "corvane", .version = CORVANE_PG_VERSION);
#else
PG_MODULE_MAGIC;
#endif

// Preloaded (shared_preload_libraries), it asks for the shared v7 state; otherwise
// there is nothing to set up.
PGDLLEXPORT void _PG_init(void);
void _PG_init(void) { corvane::pg::request_shared_state(); }
}
