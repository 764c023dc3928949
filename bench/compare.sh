#!/usr/bin/env bash
# Runs bench/compare.py in a virtual environment of its own, with corvane installed from
# this tree and the peers from PyPI (they never become dependencies of the package).
# Usage: bash bench/compare.sh [--chart chart.svg] [--quick]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv=$root/build/bench-venv
[ -x "$venv/bin/python" ] || python3 -m venv "$venv"
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q "$root" uuid-utils uuid6 fastuuid matplotlib
# The 3.14 uuid module's v6/v7 through its backport, when it installs here.
"$venv/bin/python" -m pip install -q uuid-backport || echo "uuid-backport did not install; its rows are left out" >&2
exec "$venv/bin/python" "$root/bench/compare.py" "$@"
