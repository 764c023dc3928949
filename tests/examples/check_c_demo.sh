#!/usr/bin/env bash
# Runs the C demo twice. Each run must show one v7 value in RFC order and in SQL order
# (the time moved to the back, the random bytes to the front), with the time it was
# minted at read back from both; the two runs must print different values.
#   check_c_demo.sh [EMULATOR...] DEMO   (a cross build puts its emulator in front)
set -euo pipefail
demo=("$@")

check() {  # the demo's output
  awk '
    /from one counter step/ { minted = $7 }
    /^RFC order/ { gsub("-", "", $3); rfc = $3 }
    /^SQL order/ { gsub("-", "", $3); sql = $3 }
    /version 7, unix ms/ { read[++n] = $5 }
    END {
      if (minted == "" || n != 2 || read[1] != minted || read[2] != minted) { print "times differ: " minted " " read[1] " " read[2]; exit 1 }
      if (length(rfc) != 32 || substr(rfc, 1, 12) != substr(sql, 21, 12) ||
          substr(rfc, 25, 8) substr(rfc, 21, 4) != substr(sql, 1, 12)) {
        print "SQL order is not the RFC value rearranged: " rfc " " sql; exit 1
      }
    }' <<<"$1" || { printf '%s\n' "$1" >&2; exit 1; }
}

first=$("${demo[@]}")
second=$("${demo[@]}")
check "$first"
check "$second"
[ "$first" != "$second" ] || { echo "two runs printed the same values" >&2; exit 1; }
echo "demo output ok"
