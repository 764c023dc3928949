#!/usr/bin/env bash
# Builds both shared objects and runs every test suite.
source "$(dirname "$0")/setup.sh"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE="$PWD/.venv/bin/python"
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j2

# The Python package, installed from this tree as a user would, and its stable-ABI wheel.
python -m pip install -q --force-reinstall --no-deps .
rm -rf build/dist
python -m pip wheel -q --no-deps -w build/dist .
abi3audit --strict --summary build/dist/corvane-*-cp311-abi3-*.whl
# The integration tests start and stop a throwaway PostgreSQL server of their own; with
# every component installed above, a missing one fails them instead of skipping.
CORVANE_REQUIRE_INTEGRATION=1 CORVANE_INTERPOSE="$PWD/build/test/tests/interpose/libcorvane_interpose.so" \
  python -m pytest -q tests/python
bash scripts/reliability.sh
