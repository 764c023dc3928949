#!/usr/bin/env bash
# Builds the core benchmarks (the bench preset: Release, build/bench) and prints every figure beside its
# floor as a ratio. The SHA-1 program runs twice: as is (our SHA extension form against
# OpenSSL's), and with OPENSSL_ia32cap=:~0x20000000 so OpenSSL cannot use the SHA
# extensions either (our portable form against OpenSSL's best code without them).
# Usage: bash bench/run_core.sh [extra Google Benchmark flags]
source "$(dirname "$0")/../scripts/setup.sh"
set +u

build=build/bench
cmake --workflow --preset bench >/dev/null

flags=(--benchmark_repetitions=7 --benchmark_report_aggregates_only=true --benchmark_min_time=0.3 "$@")
out=$build/results
mkdir -p $out
$build/bench/bench_single "${flags[@]}" --benchmark_out=$out/single.json --benchmark_out_format=json
$build/bench/bench_batch "${flags[@]}" --benchmark_out=$out/batch.json --benchmark_out_format=json
$build/bench/bench_sha1 "${flags[@]}" --benchmark_filter='v5_large/1|openssl|v5_short' \
  --benchmark_out=$out/sha1.json --benchmark_out_format=json
OPENSSL_ia32cap=:~0x20000000 $build/bench/bench_sha1 "${flags[@]}" --benchmark_filter='v5_large/2|openssl_sha1' \
  --benchmark_out=$out/sha1_masked.json --benchmark_out_format=json

python3 bench/report_core.py "$out"
