// The entry point of corvane's SQLite extension. SQLite names the entry point it looks for
// after the file: corvane_sqlite.so (.dll, .dylib) gives sqlite3_corvanesqlite_init, so
// `.load corvane_sqlite` needs no second argument. It is the file's one export.
#include <atomic>

#include "sql_functions.hpp"
#include "sql_random.hpp"
#include "v7_position.hpp"

SQLITE_EXTENSION_INIT1

#if defined(_WIN32)
#define CORVANE_SQLITE_ENTRY extern "C"  // exported by the module-definition file
#else
#define CORVANE_SQLITE_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace {

// What the file sets up once per process, before it registers any function: the first load
// does it, and a load on another thread meanwhile waits for it. No memory for it fails that
// load and every later one.
enum class SetUp : int { NotYet, UnderWay, Done, Failed };
std::atomic<SetUp> set_up{SetUp::NotYet};

bool set_up_once() noexcept {
    SetUp state = SetUp::NotYet;
    if (set_up.compare_exchange_strong(state, SetUp::UnderWay, std::memory_order_acq_rel)) {
        const bool done = corvane::sql::set_up_fork_key() && corvane::sql::make_v7_lock();
        set_up.store(done ? SetUp::Done : SetUp::Failed, std::memory_order_release);
        return done;
    }
    while (state == SetUp::UnderWay) state = set_up.load(std::memory_order_acquire);
    return state == SetUp::Done;
}

int register_functions(sqlite3* db, std::span<const corvane::sql::Function> functions) noexcept {
    for (const auto& f : functions) {
        const int rc = sqlite3_create_function_v2(db, f.name, f.arguments, f.flags, const_cast<char*>(f.name), f.call,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace

CORVANE_SQLITE_ENTRY int sqlite3_corvanesqlite_init(sqlite3* db, char** error, const sqlite3_api_routines* api) {
    // Every call goes through one routine table, that of the first SQLite library to load
    // this file. A second library in the same process (apsw's beside Python's own) would
    // have its connections served by the first one's code: it is refused. A copy of the
    // file under another path is a separate load, with its own table and its own counter.
    if (sqlite3_api != nullptr && sqlite3_api != api) {
        *error = api->mprintf(
            "corvane_sqlite is already loaded into another SQLite library of this process; "
            "load a copy of the file, under another path, into this one");
        return SQLITE_ERROR;
    }
    SQLITE_EXTENSION_INIT2(api);
    if (!set_up_once()) return SQLITE_NOMEM;
    int rc = register_functions(db, corvane::sql::generator_functions());
    if (rc == SQLITE_OK) rc = register_functions(db, corvane::sql::reader_functions());
    if (rc == SQLITE_OK) rc = register_functions(db, corvane::sql::compat_functions());
    if (rc == SQLITE_OK) rc = corvane::sql::register_series(db);
    // Loaded for good: closing the last connection that loaded it would otherwise unload the
    // file and start its v7 counter over, and values minted in the same millisecond before
    // and after would no longer sort in minting order.
    return rc == SQLITE_OK ? SQLITE_OK_LOAD_PERMANENTLY : rc;
}
