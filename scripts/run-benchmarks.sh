#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build folder in turn.
set -euo pipefail
build="${1:-build/bench}"
found=0
for program in "$build"/bin/bench-*; do
  [ -x "$program" ] || continue
  found=1
  echo "== $(basename "$program")"
  "$program"
done
[ "$found" -eq 1 ] || echo "no benchmark programs in $build/bin"
