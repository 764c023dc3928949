#!/usr/bin/env bash
# corvane's SQLite extension against the extension collection on PyPI (sqlean-py) and the
# floors, in one run: ns per row of a million-row INSERT ... SELECT into a WITHOUT ROWID
# table keyed by the value, the per-row call alone, the table's page count, and the ratios
# against the goals. The extension is the bench preset's Release build of this tree
# (build/bench); sqlean-py goes into build/bench-venv, and corvane loads into its SQLite.
# Needs a C compiler, CMake and sqlite3ext.h (libsqlite3-dev).
# Usage: bash bench/sqlite.sh [--rows N] [--repeat N] [--chart chart.svg]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target corvane_sqlite >/dev/null)
[ -f "$build/sqlite/corvane_sqlite.so" ] || { echo "the bench build made no SQLite extension: is sqlite3ext.h (libsqlite3-dev) installed?" >&2; exit 1; }
headers=$(sed -n 's/^CORVANE_SQLITE_INCLUDE_DIR:PATH=//p' "$build/CMakeCache.txt")
cc -O2 -shared -fPIC -I"$headers" -o "$build/sqlite_floor.so" "$root/bench/sqlite_floor.c"
venv=$root/build/bench-venv
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv "$venv"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q sqlean-py matplotlib
exec "$venv/bin/python" "$root/bench/sqlite.py" --extension "$build/sqlite/corvane_sqlite.so" \
  --floor "$build/sqlite_floor.so" "$@"
