#!/usr/bin/env bash
# Takes the README's C program out of README.md itself and builds and runs it against an
# installed prefix with pkg-config, once with each command block shown for it: the
# README's plain one (LD_LIBRARY_PATH standing in for ldconfig) and docs/c-api.md's for
# another prefix, which must run through its run path alone. Each run prints a v7 value
# minted now.
# With --windows, PREFIX holds corvane built for Windows, and the Windows block is built
# (docs/c-api.md) with MinGW-w64 and run under wine (WINE_RUN names the launcher, tests/cross/wine_run.sh).
#   check_readme_c.sh PREFIX
#   check_readme_c.sh --windows PREFIX
set -euo pipefail
windows=false
if [ "$1" = --windows ]; then
  windows=true
  shift
fi
prefix=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "README C program: $*" >&2; exit 1; }

# The fenced blocks of a file's section, in order, numbered from FIRST: blockN.<language>.
blocks() {  # file, section heading, first number
  awk -v dir="$work" -v heading="$2" -v n="$(($3 - 1))" '
    /^## / { section = ($0 == heading) }
    section && /^```[a-z]+$/ { out = sprintf("%s/block%d.%s", dir, ++n, substr($0, 4)); next }
    section && /^```$/ { close(out); out = ""; next }
    out != "" { print > out }' "$root/$1"
}
blocks README.md "## C" 1                      # block1.c, the program; block2.sh, the plain build
blocks docs/c-api.md "## Building a program" 3 # block3.sh, another prefix; block4.sh, Windows
for block in block1.c block2.sh block3.sh block4.sh; do
  [ -s "$work/$block" ] || fail "no $block (README.md: the program and its command; docs/c-api.md: two command blocks)"
done

# Prints what one run of the program shows, checked: a v7 value minted between the two
# clock readings around the run, the time read back equal to the one in the value, and
# its SQL form with the time moved to the end and the random bytes to the front.
run_checked() {  # directory holding app.c, command block
  local dir=$1 block=$2 before after out
  before=$(date +%s%3N)
  out=$(cd "$dir" && bash -euo pipefail "$block")
  after=$(date +%s%3N)
  awk -v before="$before" -v after="$after" '
    /^v7 in RFC order: / { rfc = $5 }
    /^v7 in SQL order: / { sql = $5 }
    /^minted at Unix ms / { ms = $5 }
    END {
      gsub("-", "", rfc); gsub("-", "", sql)
      if (length(rfc) != 32 || rfc !~ /^[0-9a-f]+$/ || substr(rfc, 13, 1) != "7" || substr(rfc, 17, 1) !~ /[89ab]/) {
        print "not a v7 value: " rfc; exit 1
      }
      if (substr(rfc, 1, 12) != substr(sql, 21, 12) || substr(rfc, 25, 8) substr(rfc, 21, 4) != substr(sql, 1, 12)) {
        print "SQL form is not the value rearranged: " rfc " " sql; exit 1
      }
      if (ms == "" || ms + 0 < before + 0 || ms + 0 > after + 0) { print "time " ms " outside " before ".." after; exit 1 }
      t = 0
      for (i = 1; i <= 12; i++) t = t * 16 + index("0123456789abcdef", substr(rfc, i, 1)) - 1
      if (t != ms + 0) { print "time read back " ms " is not the one in " rfc; exit 1 }
    }' <<<"$out" >&2 || fail "$block printed:"$'\n'"$out"
  printf '%s\n' "$out"
}

if $windows; then
  # The Windows block with its example prefix replaced by the real one, and wine through
  # the launcher, whose output has the host's line ends.
  sed "s|/opt/corvane-windows|$prefix|g" "$work/block4.sh" >"$work/windows.sh"
  grep -q "$prefix/lib/pkgconfig" "$work/windows.sh" || fail "the Windows block names no /opt/corvane-windows"
  wine() { "$WINE_RUN" "$@"; }
  export -f wine
  export WINE_RUN
  # shellcheck disable=SC2046
  x86_64-w64-mingw32-gcc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/strict.exe" "$work/block1.c" \
    $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs corvane) || fail "does not compile cleanly as C11 for Windows"
  mkdir "$work/windows"
  cp "$work/block1.c" "$work/windows/app.c"
  run_checked "$work/windows" "$work/windows.sh"
  echo "README C program: compiles for Windows and runs under wine"
  exit 0
fi

libdir=$(dirname "$(find "$prefix" -name libcorvane.so | head -n 1)")
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/strict" "$work/block1.c" $(pkg-config --cflags --libs corvane) ||
  fail "does not compile cleanly as C11"

mkdir "$work/plain" "$work/other"
cp "$work/block1.c" "$work/plain/app.c"
cp "$work/block1.c" "$work/other/app.c"
first=$(LD_LIBRARY_PATH=$libdir run_checked "$work/plain" "$work/block2.sh")
# The other-prefix block with its example prefix replaced by the real one.
sed "s|/opt/corvane/lib|$libdir|g" "$work/block3.sh" >"$work/other.sh"
grep -q "$libdir" "$work/other.sh" || fail "the other-prefix block names no /opt/corvane/lib"
second=$(unset LD_LIBRARY_PATH PKG_CONFIG_PATH; run_checked "$work/other" "$work/other.sh")
[ "$first" != "$second" ] || fail "two runs printed the same value"
printf '%s\n' "$first" "$second"
echo "README C program: compiles and runs"
