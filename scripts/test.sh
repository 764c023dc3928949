#!/usr/bin/env bash
# Builds everything and runs every test suite. Each build variant is a CMake workflow
# preset (CMakePresets.json; `cmake --workflow --list-presets` lists them), which
# configures, builds and runs its CTest suites, the Python suite among them.
#   bash scripts/test.sh           the full run that CI and the README use
#   bash scripts/test.sh --quick   the developer build's C++ and Python suites only, built from
#                                  what is already installed
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
source "$(dirname "$0")/setup.sh"

started=$SECONDS
step() { printf '\n== %s (%ds so far)\n' "$*" $((SECONDS - started)); }

step "lint and format: ruff over every Python file, clang-format over the C and C++"
ruff check .
ruff format --check .
git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror

if [ "$quick" -eq 1 ]; then
  step "developer build: the C++ suites and the Python suite"
  cmake --workflow --preset dev
  exit 0
fi

step "developer build: the C++ suites"
cmake --workflow --preset cpp

step "plain CMake build with Debian's CMake, and the README's C program"
bash tests/install/check_plain_build.sh /usr/bin/cmake

step "Python distributions"
bash scripts/dist.sh
bash tests/dist/check_dist.sh dist

step "Python suite against the wheel installed in a fresh virtual environment"
ctest --preset wheel

# The Windows stage runs mostly on one core (wine runs the suites one program at a time), so
# it runs beside the next stages; its log is shown when it ends. It stops wine on every path.
step "Windows x86-64 under wine: started beside the next stages (its log: build/windows.log)"
bash scripts/test_windows.sh >build/windows.log 2>&1 &
windows_stage=$!
trap 'kill "$windows_stage" 2>/dev/null; wait "$windows_stage" 2>/dev/null' EXIT

step "aarch64: the same suites, the library, the C consumer and the wheel, under qemu"
bash scripts/test_aarch64.sh

step "free-threaded CPython 3.13: the cp313t wheel and the Python suite without the interpreter lock"
bash scripts/test_freethreaded.sh

step "musl: the library, the C++ suites and the musllinux wheel, built by zig"
bash scripts/test_musl.sh

step "macOS: the library and the module compiled and linked by zig, their exports checked"
bash scripts/check_macos.sh

step "Windows x86-64: the same suites, the DLL, the C consumer and the wheel, under wine"
windows_status=0
wait "$windows_stage" || windows_status=$?
trap - EXIT
cat build/windows.log
[ "$windows_status" -eq 0 ] || { echo "the Windows stage failed ($windows_status)" >&2; exit 1; }

step "reliability checks"
bash scripts/reliability.sh
step "all suites passed"
