#!/usr/bin/env bash
# The macOS stage, by compiling only: the library and the stable-ABI module compiled and
# linked by zig for x86_64-macos and aarch64-macos (presets macos-x86_64 and macos-aarch64),
# and the export list of each Mach-O file checked to be exactly the nineteen C exports (the
# module: and PyInit__native). Nothing here runs on macOS.
# scripts/test.sh calls it; it also runs alone: bash scripts/check_macos.sh
stage_name=macOS
source "$(dirname "$0")/setup.sh"

# zig keeps what it builds for each target (its C++ runtime among them) in a cache of its own.
export ZIG_GLOBAL_CACHE_DIR=$corvane_cache/zig-$(python -m ziglang version)
# The module needs CPython's headers and a pyconfig.h with no platform dispatch of Debian's,
# and CMake an interpreter of the same version: the musl CPython's serve, read under the
# 3.11 limited API (scripts/build_cpython.sh).
musl_python=$(bash scripts/build_cpython.sh musl | tail -n 1)
export CORVANE_HOST_PYTHON=$musl_python/bin/python3
export CORVANE_PYTHON_ROOT=$musl_python
export CORVANE_PYTHON_HEADERS=$(echo "$musl_python"/include/python3.*)

mapfile -t exports < tests/abi/exports.txt
for arch in x86_64 aarch64; do
  step "$arch: compile and link"
  cmake --workflow --preset "macos-$arch" >/dev/null
  build=build/macos/$arch
  for file in "$build/core/libcorvane.dylib" "$build/python/corvane._native.abi3.so" \
              "$build/python/corvane._columns.abi3.so"; do
    kind=$(file -bL "$file")
    [[ $kind == Mach-O\ 64-bit\ *$([ $arch = aarch64 ] && echo arm64 || echo x86_64)* ]] ||
      { echo "$file is $kind" >&2; exit 1; }
    case $file in
      *_native.abi3.so) expected=("${exports[@]}" PyInit__native) ;;
      *_columns.abi3.so) expected=(PyInit__columns) ;;
      *) expected=("${exports[@]}") ;;
    esac
    # The export trie, which dyld reads, less the two symbols zig's linker always adds to
    # it, the image's own header and its __dso_handle.
    found=$(llvm-objdump --macho --exports-trie "$file" | awk 'NR > 3 { print $NF }' |
            grep -vx -e __mh_dylib_header -e ___dso_handle | sed 's/^_//' | sort)
    if [ "$found" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
      echo "$file exports:" >&2; echo "$found" >&2; exit 1
    fi
    echo "$file: $kind, exactly its ${#expected[@]} exports"
  done
done
