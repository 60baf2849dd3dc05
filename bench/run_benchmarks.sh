#!/usr/bin/env bash
# Runs every benchmark; generated input files are kept in BUILD/bench-data.
set -euo pipefail
build=${1:-build}
export YRT_BENCH_DATA="$build/bench-data"
for bench in "$build"/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench"
done
