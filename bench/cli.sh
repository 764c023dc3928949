#!/usr/bin/env bash
# Times the command line against plain-Python loops doing the same work, all run by the
# interpreter in .venv, and prints the ratios of the medians:
#   corvane new 7 -n COUNT          against a loop printing uuid.uuid4()  (target 1/3 or less)
#   corvane inspect < COUNT v7 lines against a loop parsing each line with uuid.UUID and
#                                   printing it with its version and int >> 80  (1/2 or less)
#   corvane convert to-sql --v7     against a loop parsing each line and printing
#                                   corvane.v7_to_sql_order of it  (1/2 or less)
# A few other forms of `new` are timed for reference.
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
cat > $out/inspect_loop.py <<'EOF2'
import sys, uuid
for line in sys.stdin:
    u = uuid.UUID(line.strip())
    print(u, u.version, u.int >> 80)
EOF2
cat > $out/convert_loop.py <<'EOF2'
import sys, uuid
import corvane
for line in sys.stdin:
    print(corvane.v7_to_sql_order(uuid.UUID(line.strip())))
EOF2
corvane new 7 -n "$count" > $out/v7.txt

hyperfine --warmup 1 --runs $runs --style basic --export-json $out/cli.json \
  -n "corvane new 7" "corvane new 7 -n $count > /dev/null" \
  -n "python uuid4 loop" "python $out/uuid4_loop.py > /dev/null" \
  -n "corvane new 7 --sql" "corvane new 7 -n $count --sql > /dev/null" \
  -n "corvane new 6 --format hex" "corvane new 6 -n $count --format hex > /dev/null" \
  -n "corvane new 4" "corvane new 4 -n $count > /dev/null" \
  -n "corvane inspect" "corvane inspect < $out/v7.txt > /dev/null" \
  -n "python inspect loop" "python $out/inspect_loop.py < $out/v7.txt > /dev/null" \
  -n "corvane convert to-sql" "corvane convert to-sql --v7 < $out/v7.txt > /dev/null" \
  -n "python convert loop" "python $out/convert_loop.py < $out/v7.txt > /dev/null"

python bench/report_cli.py "$out/cli.json" "$count"
