#!/usr/bin/env bash
# Builds and installs the corvane package from this tree into .venv, runs a short
# session of the `corvane` command, then builds libcorvane.so alone and runs the small
# C program in examples/ against it.
source "$(dirname "$0")/setup.sh"

python -m pip install -q --force-reinstall --no-deps .

run() {
  printf '\n$ %s\n' "$*"
  "$@"
}

echo "== the corvane command (.venv/bin/corvane)"
run corvane --version
run corvane new 7 -n 3
run corvane new 5 --namespace dns --name example.com
id=$(corvane new 7 --at 2024-05-01T12:00:00Z)
run corvane inspect "$id"
run corvane convert to-sql --v7 "$id"
run corvane convert to-sql --v7 --param "$id"
sql=$(corvane convert to-sql --v7 "$id")
run corvane inspect --layout sql --json "$sql"

echo
echo "== the C library (build/demo)"
cmake -S . -B build/demo -G Ninja -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_PYTHON=OFF >/dev/null
cmake --build build/demo >/dev/null
build/demo/examples/corvane_demo
