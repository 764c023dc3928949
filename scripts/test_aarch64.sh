#!/usr/bin/env bash
# The aarch64 stage: cross-builds the library, the C++ test suites, the C consumer and the
# stable-ABI wheel with cmake/toolchains/aarch64-linux-gnu.cmake, and runs them under
# qemu-aarch64. Everything the target needs at run time (its C and C++ runtimes, CPython
# 3.11, OpenSSL, libuuid, GoogleTest) comes from Debian's arm64 packages, unpacked into
# build/aarch64-target/sysroot; nothing is installed over the host's own packages.
# scripts/test.sh calls it; it also runs alone: bash scripts/test_aarch64.sh
stage_name=aarch64
source "$(dirname "$0")/setup.sh"

root=$PWD/build/aarch64-target
sysroot=$root/sysroot
build=$PWD/build/aarch64
toolchain=$PWD/cmake/toolchains/aarch64-linux-gnu.cmake

# --- The arm64 sysroot ----------------------------------------------------------------
# CPython 3.11 with the shared libraries behind the standard-library modules the tests
# import (ctypes, hashlib, uuid, sqlite3, compression).
arm64_packages=(
  libc6 libgcc-s1 libstdc++6
  libgtest-dev libssl-dev libssl3 uuid-dev libuuid1
  python3.11-minimal libpython3.11-minimal libpython3.11-stdlib libpython3.11-dev
  libexpat1 zlib1g libffi8 libbz2-1.0 liblzma5 libsqlite3-0
)
step "sysroot"
wanted="${arm64_packages[*]}"
if [ "$(cat "$sysroot/.packages" 2>/dev/null)" != "$wanted" ]; then
  rm -rf "$sysroot" "$root/debs"
  mkdir -p "$sysroot" "$root/debs"
  # As root apt would hand the download to its unprivileged user, who cannot write here.
  (cd "$root/debs" && apt-get download -qq -o APT::Sandbox::User=root "${arm64_packages[@]/%/:arm64}")
  for deb in "$root"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  echo "$wanted" >"$sysroot/.packages"
fi

# Two launchers, static host programs: qemu-run runs any aarch64 program (CMake's
# emulator for the tests), the sysroot's usr/bin/python3 runs its CPython.
launcher_flags=(-static -O2 -Wall -Wextra -Werror -DQEMU="\"$(command -v qemu-aarch64)\"" -DSYSROOT="\"$sysroot\"")
mkdir -p "$root/bin"
cc "${launcher_flags[@]}" -o "$root/bin/qemu-run" tests/cross/qemu_launcher.c
cc "${launcher_flags[@]}" -DGUEST="\"$sysroot/usr/bin/python3.11\"" -o "$sysroot/usr/bin/python3" tests/cross/qemu_launcher.c

# --- Library, C++ suites and C consumer -------------------------------------------------
step "cross-build, and the C++ suites and C consumer under qemu"
cmake --workflow --preset aarch64
# The accelerated SHA-1 form is really in the library: its five instruction kinds appear
# in the disassembly of the ARMv8 block function.
disassembly=$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$build/core/libcorvane.so")
for insn in sha1c sha1p sha1m sha1h sha1su0 sha1su1; do
  grep -qw "$insn" <<<"$disassembly" || { echo "libcorvane.so holds no $insn instruction" >&2; exit 1; }
done

# --- The wheel and the Python suite --------------------------------------------------------
step "wheel"
# The build runs in this environment (its CMake and scikit-build-core) rather than an
# isolated one, for which pip would fetch aarch64 tools; _PYTHON_HOST_PLATFORM gives the
# wheel its aarch64 platform tag.
rm -rf "$root/dist"
_PYTHON_HOST_PLATFORM=linux-aarch64 python -m pip wheel -q --no-deps --no-build-isolation -w "$root/dist" . \
  -Cbuild-dir="$root/wheel" -Ccmake.define.CMAKE_TOOLCHAIN_FILE="$toolchain" \
  -Ccmake.define.CORVANE_AARCH64_SYSROOT="$sysroot" \
  -Ccmake.define.Python_INCLUDE_DIR="$sysroot/usr/include/python3.11"
wheel=$(echo "$root"/dist/corvane-*-cp311-abi3-linux_aarch64.whl)
bash scripts/check_wheel.sh "$wheel"

step "Python suite under qemu"
# A virtual environment of the aarch64 interpreter. The host installs the wheels into it,
# the test tools chosen for aarch64 CPython 3.11 and then ours, with scripts that start the
# environment's own interpreter; the host also byte-compiles what the target will import,
# as Debian does when it installs a package, since compiling under emulation is slow.
venv=$root/venv
rm -rf "$venv" "$root/wheels"
"$sysroot/usr/bin/python3" -m venv --without-pip "$venv"
# The test tools and the integration stacks, as requirements-test.txt names them.
grep -E '^(pytest|hypothesis|psycopg|SQLAlchemy|Django|pydantic|orjson)\b' scripts/requirements-test.txt \
  >"$root/requirements.txt"
python -m pip download -q --only-binary=:all: --platform manylinux2014_aarch64 --python-version 3.11 \
  --implementation cp -d "$root/wheels" -r "$root/requirements.txt"
python scripts/install_wheels.py "$venv" 3.11 "$root"/wheels/*.whl "$wheel"
python -m compileall -q -j2 "$sysroot/usr/lib/python3.11" "$venv/lib/python3.11/site-packages" >/dev/null

# Left out: the type checks (mypy and stubtest), which check the package's Python files and
# stubs, the same on every architecture, and run in the x86-64 suite; the data stacks, the
# resident-size measurements and the 100,000-line command-line inputs (the markers say why).
# The property tests try fewer examples under emulation. The integration tests' throwaway
# PostgreSQL server is the host's own, which the emulated interpreter starts like any program.
CORVANE_REQUIRE_INTEGRATION=1 CORVANE_INTERPOSE="$build/tests/interpose/libcorvane_interpose.so" \
  CORVANE_HYPOTHESIS_PROFILE=emulated "$venv/bin/python" -m pytest -q -p no:cacheprovider \
  -m "not typecheck and not dataframes and not rss and not volume" tests/python

step "done"
