// The SQLite API as a loadable extension reaches it: every sqlite3_* name is a call
// through the routine table that the loading SQLite hands to the entry point, so the
// extension links no SQLite library of its own. extension.cpp holds the table.
#pragma once

#include <sqlite3ext.h>

SQLITE_EXTENSION_INIT3
