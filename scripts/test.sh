#!/usr/bin/env bash
# Builds everything and runs every test suite: the style checks, then every row of
# scripts/rows.toml (each platform and variant) through one pipeline, scripts/pipeline.py.
#   bash scripts/test.sh           the full run that CI and the README use
#   bash scripts/test.sh --quick   the developer build's C++ and Python suites only, built from
#                                  what is already installed
#   bash scripts/test.sh ROW...    the rows named (scripts/rows.toml), one after another
source "$(dirname "$0")/setup.sh"

echo "== lint and format: ruff over every Python file, clang-format over the C and C++"
ruff check .
ruff format --check .
git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror

echo "== the harness's own helpers, in Debian's python3 that runs every row's set-up"
python -m pytest -q -p no:cacheprovider tests/harness

if [ "${1:-}" = --quick ]; then
  echo "== developer build: the C++ suites and the Python suite"
  exec cmake --workflow --preset dev
fi
# The same helpers where tarfile has its data filter, through which the set-up passes every
# archive member too: in the newest CPython the rows build (built once, then kept in the cache).
echo "== the harness's own helpers, in the newest CPython the rows build from source"
newest=$(python scripts/pipeline.py --newest-source-python)
"$newest" -m pytest -q -p no:cacheprovider tests/harness

exec python scripts/pipeline.py "$@"
