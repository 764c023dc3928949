#!/usr/bin/env bash
# Builds a CPython 3.13 the test stages need and Debian 12 does not package, from Debian's
# source package of a newer suite, and prints its installation prefix on the last line.
#   bash scripts/build_cpython.sh ft     free-threaded (--disable-gil), glibc
#   bash scripts/build_cpython.sh musl   with the GIL, built by musl-gcc, run by musl's loader
# The result is cached in ${CORVANE_CACHE:-$HOME/.cache/corvane}/cpython-<version>-<variant>:
# a later run finds it there and asks no package index.
set -euo pipefail
variant=${1:?usage: build_cpython.sh ft|musl}
case "$variant" in ft|musl) ;; *) echo "usage: build_cpython.sh ft|musl" >&2; exit 2 ;; esac
minor=3.13
cache=${CORVANE_CACHE:-$HOME/.cache/corvane}
mkdir -p "$cache"
# One build of a variant at a time: a second caller waits, then finds it cached.
exec 9>"$cache/cpython-$minor-$variant.lock"
flock 9

# Any finished build of this variant will do; the newest version wins.
cached=$(ls -d "$cache"/cpython-"$minor".*-"$variant"/.complete 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$cached" ]; then
  dirname "$cached"
  exit 0
fi

# --- Sources: apt-get source through an apt configuration of our own -----------------------
# It reuses the Debian mirror this machine is configured with and adds the newer suites as
# deb-src only; its lists and state stay under the cache and the machine's apt is untouched.
apt_root=$cache/apt-newer-suites
mirror=$(awk '/^URIs:/ { uri = $2 } /^Suites:/ && / bookworm( |$)/ { print uri; exit }' \
  /etc/apt/sources.list.d/debian.sources)
[ -n "$mirror" ] || { echo "no Debian mirror found in /etc/apt/sources.list.d/debian.sources" >&2; exit 1; }
mkdir -p "$apt_root/state/lists/partial" "$apt_root/cache/archives/partial" "$apt_root/parts"
printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
  "$mirror" trixie "$mirror" sid >"$apt_root/sources.list"
apt_options=(-o Dir::Etc::SourceList="$apt_root/sources.list" -o Dir::Etc::SourceParts="$apt_root/parts"
             -o Dir::State="$apt_root/state" -o Dir::Cache="$apt_root/cache"
             -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -qq
package=python$minor
# The newest version whose files the mirror still holds: a suite's index can name a version
# that has already left the pool.
versions=$(apt-cache "${apt_options[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -Vr)
[ -n "$versions" ] || { echo "no source package $package in trixie or sid" >&2; exit 1; }
download=$cache/cpython-download-$variant
upstream=""
for version in $versions; do
  rm -rf "$download" && mkdir -p "$download"
  if (cd "$download" && apt-get "${apt_options[@]}" source -qq --download-only "$package=$version" >/dev/null 2>&1); then
    upstream=${version%%-*}
    break
  fi
done
[ -n "$upstream" ] || { echo "no version of $package could be downloaded: $versions" >&2; exit 1; }
prefix=$cache/cpython-$upstream-$variant
work=$cache/cpython-$upstream-src
if [ ! -d "$work/Python-$upstream" ]; then
  rm -rf "$work" && mkdir -p "$work"
  # Only the upstream tarball is used: Debian's patches adapt the interpreter to its own
  # installation layout, which a private prefix does not want.
  tar -C "$work" -xf "$download/${package}_${upstream}".orig.tar.*
  # The tarball unpacks to Python-<version> with its own spelling of the version.
  [ -d "$work/Python-$upstream" ] || mv "$work"/Python-* "$work/Python-$upstream"
fi
rm -rf "$download"

# --- Build ------------------------------------------------------------------------------------
# Kept cheap: no optimisation passes beyond -O1, no PGO or LTO, no test modules, no modules the
# tests never import; the interpreter serves the test suite and a scaling benchmark only.
build=$work/build-$variant
rm -rf "$build" "$prefix" && mkdir -p "$build"
export OPT="-DNDEBUG -O1"
for module in _tkinter _curses _curses_panel _dbm _gdbm readline _lzma _bz2 _uuid; do
  export "py_cv_module_$module=n/a"
done
configure_args=(--prefix="$prefix" --disable-test-modules --with-ensurepip=no)
case "$variant" in
  ft)
    configure_args+=(--disable-gil)
    ;;
  musl)
    # musl-gcc answers --print-multiarch with gcc's glibc triplet, which configure rejects
    # against the musl triplet it detects; the wrapper answers for musl. Without pkg-config
    # the build finds none of the host's glibc libraries, which musl programs cannot load.
    mkdir -p "$build/bin"
    cat >"$build/bin/musl-cc" <<'EOF'
#!/bin/sh
[ "$1" = --print-multiarch ] && { echo x86_64-linux-musl; exit 0; }
exec musl-gcc "$@"
EOF
    chmod +x "$build/bin/musl-cc"
    export CC=$build/bin/musl-cc PKG_CONFIG=/bin/false
    ;;
esac
cd "$build"
"$work/Python-$upstream/configure" -q "${configure_args[@]}" >/dev/null
make -s -j2 >/dev/null
make -s install >/dev/null
rm -rf "$build"
touch "$prefix/.complete"
echo "$prefix"
