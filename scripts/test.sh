#!/usr/bin/env bash
# Builds both shared objects and runs every test suite, then the aarch64 stage and the
# reliability stage.
#   bash scripts/test.sh           the full run that CI and the README use
#   bash scripts/test.sh --quick   the C++ and Python suites only, built from what is already
#                                  installed: no wheel check, aarch64 stage, sanitizers,
#                                  valgrind or fuzzing
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
source "$(dirname "$0")/setup.sh"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE="$PWD/.venv/bin/python"
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j2

# The Python package, installed from this tree as a user would (the quick run builds it with
# the tools already in .venv instead of fetching them), and its stable-ABI wheel.
if [ "$quick" -eq 1 ]; then
  python -m pip install -q --no-build-isolation --force-reinstall --no-deps .
else
  python -m pip install -q --force-reinstall --no-deps .
  rm -rf build/dist
  python -m pip wheel -q --no-deps -w build/dist .
  bash scripts/check_wheel.sh build/dist/corvane-*-cp311-abi3-*.whl
fi
# The integration tests start and stop a throwaway PostgreSQL server of their own; with
# every component installed above, a missing one fails them instead of skipping.
CORVANE_REQUIRE_INTEGRATION=1 CORVANE_INTERPOSE="$PWD/build/test/tests/interpose/libcorvane_interpose.so" \
  python -m pytest -q tests/python
if [ "$quick" -eq 0 ]; then
  # The same suites, the library, the C consumer and the wheel for aarch64, under qemu.
  bash scripts/test_aarch64.sh
  bash scripts/reliability.sh
fi
