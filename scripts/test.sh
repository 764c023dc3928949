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

# Three stages run one after another beside the main line, each into its own log, shown when
# they end: Windows, where wine runs the suites one program at a time, then musl and macOS,
# whose zig builds share a cache and whose macOS build takes the musl CPython's headers. The
# group is stopped on every path; the Windows stage stops wine itself.
beside=(test_windows test_musl check_macos)
step "Windows x86-64 under wine, then musl and macOS: started beside the next stages (logs: build/<stage>.log)"
mkdir -p build
for stage in "${beside[@]}"; do rm -f "build/$stage.log"; done
# A shell without job control starts a background command with SIGINT and SIGQUIT ignored,
# which its children inherit (the command-line tests interrupt a run): env gives them back.
setsid env --default-signal=INT,QUIT \
  bash -c 'for stage; do bash "scripts/$stage.sh" >"build/$stage.log" 2>&1 || exit; done' beside "${beside[@]}" &
beside_group=$!
trap 'kill -- -"$beside_group" 2>/dev/null; wait "$beside_group" 2>/dev/null' EXIT

step "aarch64: the same suites, the library, the C consumer and the wheel, under qemu"
bash scripts/test_aarch64.sh

step "free-threaded CPython 3.13: the cp313t wheel and the Python suite without the interpreter lock"
bash scripts/test_freethreaded.sh

step "reliability checks"
bash scripts/reliability.sh

# Windows: the same suites, the DLL, the C consumer and the wheel, under wine; musl: the
# library, the C++ suites and the musllinux wheel, built by zig; macOS: the library and the
# module compiled and linked by zig, their exports checked.
step "the stages beside: Windows x86-64, musl, macOS"
beside_status=0
wait "$beside_group" || beside_status=$?
trap - EXIT
for stage in "${beside[@]}"; do
  if [ -f "build/$stage.log" ]; then printf '\n== %s\n' "$stage"; cat "build/$stage.log"; fi
done
[ "$beside_status" -eq 0 ] || { echo "a stage beside the main line failed ($beside_status)" >&2; exit 1; }
step "all suites passed"
