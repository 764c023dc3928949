#!/usr/bin/env bash
# The musl stage: the library and the C++ suites built by zig for x86_64-linux-musl (preset
# musl) and run by Debian's musl loader; the stable-ABI module built the same way into a
# cp311-abi3-musllinux_1_2_x86_64 wheel whose shared object needs nothing but musl's libc,
# installed into a CPython 3.13 built against musl (scripts/build_cpython.sh), which runs the
# Python suite.
# scripts/test.sh calls it; it also runs alone: bash scripts/test_musl.sh
stage_name=musl
source "$(dirname "$0")/setup.sh"

root=$PWD/build/musl
toolchain=$PWD/cmake/toolchains/x86_64-linux-musl.cmake
# zig keeps what it builds for each target (musl's libc, libc++) in a cache of its own.
export ZIG_GLOBAL_CACHE_DIR=$corvane_cache/zig-$(python -m ziglang version)

step "GoogleTest for musl"
# Built from the sources Debian's libgtest-dev ships, once per version.
gtest_version=$(dpkg-query -W -f '${Version}' libgtest-dev)
export CORVANE_MUSL_ROOT=$corvane_cache/googletest-musl-${gtest_version%%-*}
if [ ! -f "$CORVANE_MUSL_ROOT/.complete" ]; then
  rm -rf "$CORVANE_MUSL_ROOT" "$root/googletest"
  cmake -S /usr/src/googletest -B "$root/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$CORVANE_MUSL_ROOT/usr" >/dev/null
  cmake --build "$root/googletest" --target install >/dev/null
  touch "$CORVANE_MUSL_ROOT/.complete"
fi

step "library and C++ suites under musl's loader"
cmake --workflow --preset musl

step "wheel"
# CMake asks the musl interpreter, which runs here, for its version and headers.
prefix=$(bash scripts/build_cpython.sh musl | tail -n 1)
headers=$(echo "$prefix"/include/python3.*)
rm -rf "$root/dist"
python -m pip wheel -q --no-deps --no-build-isolation -w "$root/dist" . -Cbuild-dir="$root/wheel" \
  -Ccmake.define.CMAKE_TOOLCHAIN_FILE="$toolchain" -Ccmake.define.CMAKE_FIND_ROOT_PATH="$prefix" \
  -Ccmake.define.Python_EXECUTABLE="$prefix/bin/python3" -Ccmake.define.Python_INCLUDE_DIR="$headers"
built=$(echo "$root"/dist/corvane-*-cp311-abi3-linux_x86_64.whl)
# auditwheel cannot repair a musl wheel on a glibc host: what it would check is checked here.
unpacked=$root/unpacked
rm -rf "$unpacked" && python -m zipfile -e "$built" "$unpacked"
for module in "$unpacked"/corvane/*.abi3.so; do
  needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ "$needed" = libc.so ] || { echo "$(basename "$module") needs more than musl's libc: $needed" >&2; exit 1; }
  readelf -l "$module" | grep -q 'Requesting program interpreter' && { echo "$module names a loader" >&2; exit 1; }
done
module=$unpacked/corvane/_native.abi3.so
cmake -DLIB="$module" -DEXPECTED=tests/abi/exports.txt \
  -DNODE=CORVANE_"$(sed -n 's/.*kVersionMajor = \([0-9]*\);.*/\1/p' core/version.hpp)" \
  -DPYTHON_MODULE=ON -DEXTRA=PyInit__native -P tests/abi/check_symbols.cmake
python -m wheel tags --remove --platform-tag musllinux_1_2_x86_64 "$built" >/dev/null
wheel=$(echo "$root"/dist/corvane-*-cp311-abi3-musllinux_1_2_x86_64.whl)
[ -f "$wheel" ] || { echo "no musllinux wheel in $root/dist" >&2; exit 1; }
echo "$wheel"

step "Python suite on musl's CPython"
"$prefix/bin/python3" -c 'import sys; sys.exit("musl" not in sys.implementation._multiarch)'
# The interpreter has no ssl, so pip cannot fetch there: the host downloads the pure-Python test
# tools and installs them, with the wheel, into a virtual environment of the interpreter.
venv=$root/venv
rm -rf "$venv" "$root/wheels"
"$prefix/bin/python3" -m venv --without-pip "$venv"
grep -E '^(pytest|hypothesis)\b' scripts/requirements-test.txt >"$root/requirements.txt"
python -m pip download -q --only-binary=:all: --platform any --python-version 3.13 --implementation py \
  -d "$root/wheels" -r "$root/requirements.txt"
python scripts/install_wheels.py "$venv" 3.13 "$root"/wheels/*.whl "$wheel"
# Left out: the type checks, the same on every platform, and the data stacks; the other
# integration stacks are not installed here and skip (CORVANE_REQUIRE_INTEGRATION=0).
CORVANE_REQUIRE_INTEGRATION=0 CORVANE_INTERPOSE="$PWD/build/musl/build/tests/interpose/libcorvane_interpose.so" \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider -rs -m "not typecheck and not dataframes" tests/python

step "done"
