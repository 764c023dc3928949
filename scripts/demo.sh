#!/usr/bin/env bash
# Installs only what building corvane needs, builds the Python package from this tree
# into .venv and runs a short session of the `corvane` command, then builds and installs
# the C library with the plain CMake lines of README.md into build/demo/prefix and runs
# examples/demo.c built against it with pkg-config. Every value is minted at run time.
corvane_setup=demo
source "$(dirname "$0")/setup.sh"

run() {
  printf '\n$ %s\n' "$*"
  "$@"
}
quietly() {  # shows the command, hides its output
  printf '\n$ %s\n' "$*"
  "$@" >/dev/null
}

echo "== building the Python package from this tree into .venv"
python -m pip install -q --force-reinstall --no-deps .

echo
echo "== the corvane command (.venv/bin/corvane); values minted now differ on every run"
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
echo "== the C library alone, built and installed with plain CMake into build/demo/prefix"
rm -rf build/demo
quietly cmake -S . -B build/demo
quietly cmake --build build/demo -j2
quietly cmake --install build/demo --prefix build/demo/prefix
prefix=$PWD/build/demo/prefix
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046
run cc examples/demo.c -o build/demo/corvane_demo $(pkg-config --cflags --libs corvane) -Wl,-rpath,"$prefix/lib"

echo
echo "== examples/demo.c, run twice: each run mints new values through the C functions"
run build/demo/corvane_demo
run build/demo/corvane_demo
