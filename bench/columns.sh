#!/usr/bin/env bash
# Runs bench/columns.py in the benchmark virtual environment, with corvane[arrow] installed
# from this tree and DuckDB, Polars and the Polars UUID plugin from PyPI (peers only; they
# never become dependencies of the package).
# Usage: bash bench/columns.sh [--rows N] [--repeat N] [--chart chart.svg]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv=$root/build/bench-venv
[ -x "$venv/bin/python" ] || python3 -m venv "$venv"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q "$root[arrow]" duckdb polars polars-uuid matplotlib
exec "$venv/bin/python" "$root/bench/columns.py" "$@"
