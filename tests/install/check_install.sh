#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds and runs a consumer
# against it through find_package(corvane CONFIG) and through pkg-config.
set -euo pipefail
build_dir=$1
# A cross build names its C compiler and the emulator its programs run under; it also
# sets CMAKE_TOOLCHAIN_FILE in the environment, where CMake picks it up for the consumer.
cc=${2:-cc}
emulator=("${@:3}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# The version of the source tree, from its one home.
version=$(sed -nE 's/.*kVersion(Major|Minor|Patch) = ([0-9]+);.*/\2/p' "$here/../../core/version.hpp" | paste -sd.)
IFS=. read -r major minor patch <<<"$version"
packed=$((major << 16 | minor << 8 | patch))

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
if [ -e "$prefix/bin/corvane.dll" ]; then
  # Windows: the DLL in bin, its import library in lib. A program finds the DLL beside
  # itself, where a Windows program ships it.
  libdir=$prefix/lib
  installed=("$libdir/libcorvane.dll.a")
  run() { cp "$prefix/bin/corvane.dll" "$(dirname "$1")/" && "${emulator[@]}" "$1.exe"; }
else
  libdir=$(dirname "$(find "$prefix" -name 'libcorvane.so' | head -n 1)")
  installed=("$libdir/libcorvane.so.0")
  [ "$(readlink "$libdir/libcorvane.so")" = libcorvane.so.0 ] || { echo "libcorvane.so does not link to the SONAME" >&2; exit 1; }
  run() { LD_LIBRARY_PATH=$libdir "${emulator[@]}" "$1"; }
fi
# The SQLite extension, where the build made it (CORVANE_BUILD_SQLITE), beside the library.
for extension in "$build_dir"/sqlite/corvane_sqlite.{so,dll,dylib}; do
  [ ! -e "$extension" ] || installed+=("$libdir/$(basename "$extension")")
done
for f in "$prefix/include/corvane.h" "${installed[@]}" "$libdir/pkgconfig/corvane.pc" \
         "$libdir/cmake/corvane/corvaneConfig.cmake"; do
  [ -e "$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done

cross=()
# A cross toolchain searches only below its roots: the prefix becomes one.
[ -z "${CMAKE_TOOLCHAIN_FILE:-}" ] || cross=(-DCMAKE_FIND_ROOT_PATH="$prefix")
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" "${cross[@]}" \
  -DEXPECTED_VERSION="$version" -DEXPECTED_PACKED="$packed" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
run "$work/cmake-build/consumer"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion corvane)" = "$version" ]
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror -DEXPECTED_PACKED="${packed}u" -o "$work/pc-consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs corvane)
run "$work/pc-consumer"
