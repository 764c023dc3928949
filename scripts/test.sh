#!/usr/bin/env bash
# Builds both shared objects and runs every test suite.
source "$(dirname "$0")/setup.sh"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE="$PWD/.venv/bin/python"
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j2
