#!/usr/bin/env bash
# Runs bench/dataframes.py in the benchmark virtual environment, with corvane[polars,duckdb]
# installed from this tree and the PyPI Polars UUID plugins as peers only (never
# dependencies of the package): polars-uuid in the environment, polars-uuid-plugin, whose
# module has the same name, in a folder of its own. The plugin probe is built here too.
# Usage: bash bench/dataframes.sh [--rows N] [--repeat N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv=$root/build/bench-venv
peers=$root/build/bench-peers
[ -x "$venv/bin/python" ] || python3 -m venv "$venv"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q "$root[polars,duckdb]" numpy polars-uuid
"$venv/bin/python" -m pip install -q --target "$peers/polars-uuid-plugin" --no-deps --upgrade polars-uuid-plugin
mkdir -p "$peers"
c++ -O2 -shared -fPIC -fvisibility=hidden -std=c++20 "$root/bench/polars_plugin_probe.cpp" -o "$peers/identity_probe.so"
exec "$venv/bin/python" "$root/bench/dataframes.py" --plugin-path "$peers/polars-uuid-plugin" \
  --probe "$peers/identity_probe.so" "$@"
