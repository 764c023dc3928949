# Sourced by the other scripts: installs what a fresh Debian machine lacks (12 or 13: no
# package is named for one release only), and prepares the virtual environment in .venv. A script that sets corvane_setup=demo
# before sourcing gets only what building and installing corvane needs; every other
# script gets the whole test and benchmark toolchain as well.
set -euo pipefail

corvane_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$corvane_root"

demo=false
[ "${corvane_setup:-test}" != demo ] || demo=true
# A C++ compiler, Debian's CMake and make for the plain library build, pkg-config for
# programs built against it, and Python with its headers and venv for the package.
apt_packages=(g++ make cmake pkg-config python3-venv python3-dev)
if ! $demo; then
  # The test toolchain; the Java runtime is for the PySpark tests, the SQLite shell and
  # headers for the SQLite extension.
  # git lists the files the style checks read.
  apt_packages+=(git clang ninja-build libgtest-dev libbenchmark-dev uuid-dev libssl-dev valgrind
                 postgresql g++-aarch64-linux-gnu qemu-user default-jre-headless sqlite3 libsqlite3-dev
                 # CPython 3.13 from source: zlib, OpenSSL and libffi for pip and ctypes in
                 # the free-threaded build, musl-gcc for the musl build and the autotools for
                 # its libffi, built from Debian's source; llvm-nm and file read the macOS
                 # objects.
                 zlib1g-dev libffi-dev musl-tools autoconf automake libtool llvm file
                 # The Windows stage: the MinGW-w64 cross compiler, gendef, and wine to run it all.
                 g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 unzip)
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# The sanitizer runtime that matches the release's clang (libclang-rt-14-dev on Debian 12,
# -19- on 13), read from the package lists; empty while the machine has none.
clang_runtime() {
  apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/libclang-rt-\1-dev/p' | head -n 1
}
# The headers and PGXS of the release's own PostgreSQL (postgresql-server-dev-15 on Debian 12,
# -17 on 13), which the PostgreSQL extension builds against; empty while the lists have none.
postgres_dev() {
  apt-cache depends postgresql 2>/dev/null | sed -n 's/^ *Depends: postgresql-\([0-9][0-9]*\)$/postgresql-server-dev-\1/p' | head -n 1
}
find_missing() {
  missing=()
  for p in "${apt_packages[@]}" "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
}
runtime=""
pgdev=""
$demo || { runtime=$(clang_runtime); pgdev=$(postgres_dev); }
find_missing $runtime $pgdev
# The aarch64 row downloads arm64 packages (scripts/platforms.py), which apt lists
# only for an architecture dpkg has been told about; the one update below fetches them.
new_architecture=false
if ! $demo && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  new_architecture=true
fi
if [ ${#missing[@]} -gt 0 ] || $new_architecture || { ! $demo && [ -z "$runtime" -o -z "$pgdev" ]; }; then
  $sudo apt-get update -qq
  $demo || { runtime=$(clang_runtime); pgdev=$(postgres_dev); }
  $demo || [ -n "$runtime" ] || { echo "no clang package in this release's lists" >&2; exit 1; }
  $demo || [ -n "$pgdev" ] || { echo "no postgresql package in this release's lists" >&2; exit 1; }
  find_missing $runtime $pgdev
fi
if [ ${#missing[@]} -gt 0 ]; then
  # Install without starting any service, so that PostgreSQL's default server does not
  # start: the tests run a throwaway server of their own.
  no_start=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    no_start=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$no_start" >/dev/null
    $sudo chmod 755 "$no_start"
    trap '$sudo rm -f "$no_start"' EXIT
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  if [ -n "$no_start" ]; then
    $sudo rm -f "$no_start"
    trap - EXIT
  fi
fi

# The environment is made from Debian's own python3 (and the pip its venv bundles, which
# only the test set-up below upgrades), never from whichever python3 comes first on PATH:
# the harness then runs on the Python a user of this release has. An environment made
# from another interpreter is made anew.
python=/usr/bin/python3
if [ ! -x .venv/bin/python ] || ! grep -qx "home = $(dirname "$python")" .venv/pyvenv.cfg; then
  rm -rf .venv
  "$python" -m venv .venv
fi
# Python tools, CMake 3.26 or newer for the stable-ABI module among them. The demo needs
# none: pip brings the build tools of `pip install .` itself. The package indexes are
# asked only when the requirements changed since the last install.
if ! $demo; then
  installed=.venv/requirements-installed.txt
  if ! cat scripts/requirements-*.txt | cmp -s - "$installed"; then
    .venv/bin/python -m pip install -q --upgrade pip
    .venv/bin/python -m pip install -q -r scripts/requirements-dev.txt
    cat scripts/requirements-*.txt >"$installed"
  fi
fi
export PATH="$corvane_root/.venv/bin:$PATH"
