#!/usr/bin/env bash
# Builds a CPython 3.13 the test stages need and Debian 12 does not package, from Debian's
# source package of a newer suite, and prints its installation prefix on the last line.
#   bash scripts/build_cpython.sh ft     free-threaded (--disable-gil), glibc
#   bash scripts/build_cpython.sh musl   with the GIL, built by musl-gcc, run by musl's loader,
#                                        with ctypes and zlib over static libffi and zlib
#                                        built the same way
# The result is cached in ${CORVANE_CACHE:-$HOME/.cache/corvane}/cpython-<version>-<flavour>
# (the musl one's flavour is musl-ffi-zlib, which builds before it lacked), and musl's libffi
# and zlib in <library>-<version>-musl: a later run finds them there and asks no package index.
set -euo pipefail
shopt -s inherit_errexit
variant=${1:?usage: build_cpython.sh ft|musl}
case "$variant" in ft|musl) ;; *) echo "usage: build_cpython.sh ft|musl" >&2; exit 2 ;; esac
minor=3.13
flavour=$variant
[ "$variant" = ft ] || flavour=musl-ffi-zlib
cache=${CORVANE_CACHE:-$HOME/.cache/corvane}
mkdir -p "$cache"
# One build of a variant at a time: a second caller waits, then finds it cached.
exec 9>"$cache/cpython-$minor-$flavour.lock"
flock 9

# Any finished build of this variant will do; the newest version wins.
cached=$(ls -d "$cache"/cpython-"$minor".*-"$flavour"/.complete 2>/dev/null | sort -V | tail -n 1 || true)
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
# download PACKAGE FOLDER: the newest version of a source package whose files the mirror still
# holds (a suite's index can name a version that has already left the pool) into FOLDER; sets
# upstream to its upstream version.
download() {
  local package=$1 folder=$2 versions version
  versions=$(apt-cache "${apt_options[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -Vru)
  [ -n "$versions" ] || { echo "no source package $package in trixie or sid" >&2; exit 1; }
  upstream=""
  for version in $versions; do
    rm -rf "$folder" && mkdir -p "$folder"
    if (cd "$folder" && apt-get "${apt_options[@]}" source -qq --download-only "$package=$version" >/dev/null 2>&1); then
      upstream=${version#*:}
      upstream=${upstream%%-*}
      return
    fi
  done
  echo "no version of $package could be downloaded: $versions" >&2
  exit 1
}
package=python$minor
download=$cache/cpython-download-$variant
download "$package" "$download"
prefix=$cache/cpython-$upstream-$flavour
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

# --- musl's libffi and zlib, for ctypes and zlib ---------------------------------------------
# build_musl_library PACKAGE prints the prefix of PACKAGE built by musl-gcc from Debian's source
# as a static, position-independent library (the modules that link it are shared objects),
# cached by version.
build_musl_library() {
  local package=$1 cached prefix source
  cached=$(ls -d "$cache/$package"-*-musl/.complete 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -n "$cached" ]; then
    dirname "$cached"
    return
  fi
  source=$cache/$package-musl-src
  download "$package" "$source"
  prefix=$cache/$package-$upstream-musl
  tar -C "$source" -xf "$source/${package}_$upstream".orig.tar.*
  # The tarball's one folder, whatever its spelling of the name.
  mv "$source"/*/ "$source/tree"
  mkdir -p "$source/build"
  case "$package" in
    libffi)
      # Its static trampolines include the kernel's <linux/limits.h>, which musl-gcc's search
      # path leaves out with the rest of /usr/include: those headers alone are put back, after
      # musl's. Debian's source is an upstream snapshot without configure: autoreconf makes it
      # (its warnings are about libffi's configure.ac; a failure shows at configure).
      mkdir -p "$source/kernel"
      ln -s /usr/include/linux /usr/include/asm-generic /usr/include/x86_64-linux-gnu/asm "$source/kernel/"
      (cd "$source/tree" && autoreconf -fi >/dev/null 2>&1)
      (cd "$source/build" && CC=musl-gcc CFLAGS="-O2 -w" CPPFLAGS="-idirafter $source/kernel" \
         ../tree/configure -q --prefix="$prefix" --disable-shared --with-pic --disable-docs \
           --disable-multi-os-directory >/dev/null)
      ;;
    zlib)
      (cd "$source/build" && CC=musl-gcc CFLAGS="-O2 -fPIC" ../tree/configure --static --prefix="$prefix" >/dev/null)
      ;;
  esac
  (cd "$source/build" && make -s -j2 >/dev/null && make -s install >/dev/null)
  rm -rf "$source"
  touch "$prefix/.complete"
  echo "$prefix"
}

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
    # ctypes and zlib (which hypothesis imports) link their libraries in statically: the
    # modules then need nothing but musl's libc.
    ffi=$(build_musl_library libffi)
    zlib=$(build_musl_library zlib)
    export LIBFFI_CFLAGS="-I$ffi/include" LIBFFI_LIBS="$ffi/lib/libffi.a"
    export ZLIB_CFLAGS="-I$zlib/include" ZLIB_LIBS="$zlib/lib/libz.a"
    ;;
esac
cd "$build"
"$work/Python-$upstream/configure" -q "${configure_args[@]}" >/dev/null
make -s -j2 >/dev/null
make -s install >/dev/null
rm -rf "$build"
touch "$prefix/.complete"
echo "$prefix"
