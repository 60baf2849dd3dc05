#!/usr/bin/env bash
# Runs every benchmark; generated input files are kept in BUILD/bench-data.
set -euo pipefail
build=${1:-build}
export YRT_BENCH_DATA="$build/bench-data"
for bench in "$build"/bench/*_bench; do
  name=$(basename "$bench")
  echo "== $name"
  if [ "$name" = source_view_bench ]; then
    # Painting as on a desktop, in a real X server, where there is one to run.
    if command -v xvfb-run >/dev/null; then
      QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$bench"
    else
      QT_QPA_PLATFORM=offscreen "$bench"
    fi
  else
    "$bench"
  fi
done
