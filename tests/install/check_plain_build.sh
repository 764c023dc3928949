#!/usr/bin/env bash
# The C library as a user first builds it: the given CMake (Debian's own by default),
# default options and generator, then install to a prefix and the README's C program
# against it. The default configure must look for none of the test toolchain or Python,
# and asking for what is missing must stop at configure with one message naming the
# Debian packages to install.
#   check_plain_build.sh [cmake]
set -euo pipefail
cmake_bin=${1:-/usr/bin/cmake}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "plain build: $*" >&2; exit 1; }

echo "plain build with $("$cmake_bin" --version | head -n 1)"
"$cmake_bin" -S "$root" -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
if grep -i "warning" "$work/configure.log"; then fail "the default configure warns"; fi
looked_up=$(grep -E '^(GTest|GTEST|OpenSSL|OPENSSL|LIBUUID|benchmark|Python|_Python)[A-Za-z0-9_]*:' "$work/build/CMakeCache.txt" || true)
[ -z "$looked_up" ] || fail "the default configure looked for test or Python dependencies:"$'\n'"$looked_up"
"$cmake_bin" --build "$work/build" -j2 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build failed"; }
"$cmake_bin" --install "$work/build" --prefix "$work/prefix" >/dev/null
bash "$here/check_readme_c.sh" "$work/prefix"

# Options, what this machine is made to lack, and the one message expected.
cases=(
  "-DCORVANE_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|apt-get install libgtest-dev."
  "-DCORVANE_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON|apt-get install libgtest-dev libssl-dev."
  "-DCORVANE_BUILD_BENCH=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON|apt-get install libbenchmark-dev."
  "-DCORVANE_BUILD_SQLITE=ON -DCORVANE_SQLITE_INCLUDE_DIR=$work/no-sqlite-headers|apt-get install libsqlite3-dev, or set CORVANE_SQLITE_INCLUDE_DIR"
)
version=$("$cmake_bin" --version | awk 'NR == 1 { print $3 }')
if [ "$(printf '%s\n' 3.26 "$version" | sort -V | head -n 1)" != 3.26 ]; then
  cases+=("-DCORVANE_BUILD_PYTHON=ON|The Python module needs CMake 3.26+, this is $version")
fi
for case in "${cases[@]}"; do
  options=${case%%|*} expected=${case#*|}
  rm -rf "$work/asked"
  # shellcheck disable=SC2086
  if "$cmake_bin" -S "$root" -B "$work/asked" $options >"$work/asked.log" 2>&1; then
    fail "configure with $options passed"
  fi
  text=$(tr -s ' \n' '  ' <"$work/asked.log")
  [[ $text == *"$expected"* ]] || { cat "$work/asked.log" >&2; fail "configure with $options does not say: $expected"; }
  [ "$(grep -c 'CMake Error' "$work/asked.log")" -eq 1 ] || { cat "$work/asked.log" >&2; fail "configure with $options gives more than one error"; }
done
echo "plain build: builds, installs and says what is missing"
