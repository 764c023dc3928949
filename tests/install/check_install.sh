#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds and runs a consumer
# against it through find_package(corvane CONFIG) and through pkg-config.
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libcorvane.so' | head -n 1)")
for f in "$prefix/include/corvane.h" "$libdir/libcorvane.so.0" "$libdir/pkgconfig/corvane.pc" \
         "$libdir/cmake/corvane/corvaneConfig.cmake"; do
  [ -e "$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ "$(readlink "$libdir/libcorvane.so")" = libcorvane.so.0 ] || { echo "libcorvane.so does not link to the SONAME" >&2; exit 1; }

cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake-build/consumer"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion corvane)" = 0.8.0 ]
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$work/pc-consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs corvane)
LD_LIBRARY_PATH=$libdir "$work/pc-consumer"
