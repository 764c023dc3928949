#!/usr/bin/env bash
# Checks a built wheel as a package index would see it: the extension uses only the
# stable ABI of CPython 3.11 (abi3audit), and it needs nothing from the system beyond what
# a manylinux platform tag promises (auditwheel show).
# Usage: bash scripts/check_wheel.sh path/to/corvane-*.whl
set -euo pipefail
wheel=$1
abi3audit --strict --summary "$wheel"
report=$(auditwheel show "$wheel")
echo "$report"
tr -s ' \n' ' ' <<<"$report" | grep -q 'consistent with the following platform tag: "manylinux_' ||
  { echo "$wheel fits no manylinux platform tag" >&2; exit 1; }
