#!/usr/bin/env bash
# The Python distributions that the native row made, as users meet them: the source
# distribution holds what a build needs and none of the test or benchmark toolchain,
# and pip builds and installs it in a fresh virtual environment with only the system's
# tools on PATH (bringing its own CMake when the system's is older than the module
# needs); the wheel carries a manylinux tag no newer than manylinux_2_28, the stable
# ABI tag, and the package with nothing grafted in. Both carry the MIT license as PEP 639
# declares it, classifiers the package index knows, the version of core/version.hpp,
# and pass `twine check`.
#   check_dist.sh DIST_DIR
set -euo pipefail
dist=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "distributions: $*" >&2; exit 1; }

sdists=("$dist"/corvane-*.tar.gz)
wheels=("$dist"/corvane-*.whl)
[ ${#sdists[@]} -eq 1 ] && [ -f "${sdists[0]}" ] || fail "dist/ needs one source distribution"
[ ${#wheels[@]} -eq 1 ] && [ -f "${wheels[0]}" ] || fail "dist/ needs one wheel"
sdist=${sdists[0]} wheel=${wheels[0]}

# --- metadata of both ------------------------------------------------------------------
twine check --strict "$sdist" "$wheel"
version=$(sed -nE 's/.*kVersion(Major|Minor|Patch) = ([0-9]+);.*/\2/p' "$root/core/version.hpp" | paste -sd.)
python3 "$root/tests/dist/check_metadata.py" "$sdist" "$wheel" "$version" "$root/LICENSE" ||
  fail "the metadata is not as declared"

# --- the source distribution -----------------------------------------------------------
tar -tzf "$sdist" | sed 's|^[^/]*/||' | grep -v '/$' | sort >"$work/sdist.txt"
for needed in pyproject.toml CMakeLists.txt README.md LICENSE CHANGELOG.md PKG-INFO include/corvane.h core/CMakeLists.txt \
              core/version.hpp python/CMakeLists.txt python/corvane/__init__.py python/corvane/py.typed \
              cmake/install.cmake; do
  grep -qxF "$needed" "$work/sdist.txt" || fail "the source distribution lacks $needed"
done
toolchain=$(grep -E '^(tests|bench|fuzz|scripts|examples|docs|\.ci|build|\.venv)/|^cmake/test_dependencies\.cmake$' "$work/sdist.txt" || true)
[ -z "$toolchain" ] || fail "the source distribution holds test or benchmark files:"$'\n'"$toolchain"

python3 -m venv "$work/sdist-venv"
system_cmake=$(PATH=/usr/bin:/bin; if command -v cmake >/dev/null; then cmake --version | head -n 1; else echo "no CMake"; fi)
echo "installing the source distribution with the system's PATH ($system_cmake)"
PATH="$work/sdist-venv/bin:/usr/bin:/bin" "$work/sdist-venv/bin/python" -m pip install -q "$sdist" >"$work/sdist-install.log" 2>&1 ||
  { cat "$work/sdist-install.log" >&2; fail "pip could not build and install the source distribution"; }
minted=$("$work/sdist-venv/bin/corvane" new 7 -n 2)
"$work/sdist-venv/bin/python" "$(dirname "$0")/check_installed.py" "$minted" sdist-venv ||
  fail "the package built from the source distribution does not work"

# --- the wheel -------------------------------------------------------------------------
name=$(basename "$wheel" .whl)
[[ $name == corvane-*-cp311-abi3-manylinux_2_* ]] || fail "$name is not a cp311-abi3 manylinux wheel"
glibc_minor=${name##*manylinux_2_}
glibc_minor=${glibc_minor%%_*}
[ "$glibc_minor" -le 28 ] || fail "$name needs glibc 2.$glibc_minor; it should install on manylinux_2_28 systems"
python3 -m zipfile -l "$wheel" | awk 'NR > 1 { print $1 }' | sort >"$work/wheel.txt"
# Which binaries every wheel carries, and what each exports, the pipeline checks from
# tests/abi/exports.txt; here, that nothing else is grafted in.
extra=$(grep -vE '^corvane/([A-Za-z0-9_/]+/|[A-Za-z0-9_/]+\.pyi?|py\.typed|[A-Za-z0-9_/]+\.abi3\.so|sqlite_extension/[a-z_]+\.so)?$|^corvane-[^/]+\.dist-info/' "$work/wheel.txt" || true)
[ -z "$extra" ] || fail "the wheel holds more than the package:"$'\n'"$extra"
echo "distributions: $(basename "$sdist") installs from source; $name"
