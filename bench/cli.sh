#!/usr/bin/env bash
# Times the command line against the plain-Python way of printing UUIDs: `corvane new 7
# -n COUNT > /dev/null` beside a Python loop that prints one uuid.uuid4() per line, both
# run by the same interpreter from .venv, and prints the ratio of the medians (the
# target is 1/3 or less). A few other forms of `new` are timed for reference.
# Installs this tree into .venv first, and hyperfine from Debian when it is missing.
# Usage: bash bench/cli.sh [COUNT]   (default 1000000)
source "$(dirname "$0")/../scripts/setup.sh"
set +u

count=${1:-1000000}
runs=7

if ! command -v hyperfine >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq hyperfine >/dev/null
fi

python -m pip install -q --force-reinstall --no-deps .

out=build/bench-cli
mkdir -p $out
loop="import uuid
for _ in range($count):
    print(uuid.uuid4())"
printf '%s\n' "$loop" > $out/uuid4_loop.py

hyperfine --warmup 1 --runs $runs --style basic --export-json $out/cli.json \
  -n "corvane new 7" "corvane new 7 -n $count > /dev/null" \
  -n "python uuid4 loop" "python $out/uuid4_loop.py > /dev/null" \
  -n "corvane new 7 --sql" "corvane new 7 -n $count --sql > /dev/null" \
  -n "corvane new 6 --format hex" "corvane new 6 -n $count --format hex > /dev/null" \
  -n "corvane new 4" "corvane new 4 -n $count > /dev/null"

python - $out/cli.json "$count" <<'PY'
import json, statistics, sys
results = {r["command"]: r["times"] for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
print(f"\nmedians for {count:,} UUIDs:")
for name, times in results.items():
    print(f"  {name:28} {statistics.median(times):8.3f} s")
ours = statistics.median(results["corvane new 7"])
loop = statistics.median(results["python uuid4 loop"])
ratio = ours / loop
print(f"\ncorvane new 7 / python uuid4 loop = {ratio:.3f} (target 0.333 or less: {'met' if ratio <= 1 / 3 else 'MISSED'})")
PY
