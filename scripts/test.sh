#!/usr/bin/env bash
# Builds everything and runs every test suite: the C++ suites, the plain CMake build of
# the C library with the README's C program, the Python distributions, the Python suite
# against the wheel installed in a fresh virtual environment; then the aarch64 and Windows
# stages and the reliability checks.
#   bash scripts/test.sh           the full run that CI and the README use
#   bash scripts/test.sh --quick   the C++ and Python suites only, built from what is already
#                                  installed: no plain build, distributions, aarch64 and Windows stages,
#                                  sanitizers, valgrind or fuzzing
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
source "$(dirname "$0")/setup.sh"

started=$SECONDS
step() { printf '\n== %s (%ds so far)\n' "$*" $((SECONDS - started)); }
interposer=$PWD/build/test/tests/interpose/libcorvane_interpose.so

step "C++ suites (CTest)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON \
  -DCORVANE_BUILD_TESTS=ON -DCORVANE_BUILD_PYTHON=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python"
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j2

# The integration tests start and stop a throwaway PostgreSQL server of their own; with
# every component installed, a missing one fails them instead of skipping.
export CORVANE_REQUIRE_INTEGRATION=1
if [ "$quick" -eq 1 ]; then
  step "Python suite (the package built into .venv with the tools already there)"
  python -m pip install -q --no-build-isolation --force-reinstall --no-deps .
  CORVANE_INTERPOSE=$interposer python -m pytest -q tests/python
  exit 0
fi

step "plain CMake build with Debian's CMake, and the README's C program"
bash tests/install/check_plain_build.sh /usr/bin/cmake

step "Python distributions"
bash scripts/dist.sh
bash tests/dist/check_dist.sh dist

step "Python suite against the wheel installed in a fresh virtual environment"
venv=build/wheel-venv
rm -rf "$venv"
python3 -m venv "$venv"
"$venv/bin/python" -m pip install -q dist/corvane-*.whl -r scripts/requirements-test.txt
# From the repository root, as the suite runs: the package must come from the wheel.
"$venv/bin/python" -c 'import corvane, sys; sys.exit(not corvane.__file__.startswith(sys.prefix))' ||
  { echo "corvane was not imported from $venv" >&2; exit 1; }
CORVANE_INTERPOSE=$interposer "$venv/bin/python" -m pytest -q tests/python

step "aarch64: the same suites, the library, the C consumer and the wheel, under qemu"
bash scripts/test_aarch64.sh

step "Windows x86-64: the same suites, the DLL, the C consumer and the wheel, under wine"
bash scripts/test_windows.sh

step "reliability checks"
bash scripts/reliability.sh
step "all suites passed"
