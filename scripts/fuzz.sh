#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz and runs each one for the given number of seconds (default 600), starting
# from its seed corpus in fuzz/corpus/<target>. New inputs go to build/fuzz/corpus, so the
# committed seeds stay small; a failing input is left in build/fuzz/crashes.
#   bash scripts/fuzz.sh [seconds] [target...]
source "$(dirname "$0")/setup.sh"

seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(layout sha1 v7_batch)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_BUILD_FUZZ=ON -DCORVANE_SANITIZE=address,undefined -DCORVANE_WERROR=ON >/dev/null
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"

mkdir -p build/fuzz/crashes
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t"
  echo "fuzz_$t: ${seconds}s"
  log="build/fuzz/fuzz_$t.log"
  status=0
  "build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$t-" "build/fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz_$t failed (exit $status); the input is in build/fuzz/crashes/, the log in $log" >&2
    exit "$status"
  fi
done
