#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build folder in turn. The
# raster bench runs a second time with ENGINE_CPU=sse2 on processors with
# AVX2: the software device then blits on the SSE2 path, as Debian's pixman
# does, for the like-for-like comparison.
set -euo pipefail
build="${1:-build/bench}"
found=0
for program in "$build"/bin/bench-*; do
  [ -x "$program" ] || continue
  found=1
  echo "== $(basename "$program")"
  "$program"
  if [ "$(basename "$program")" = bench-raster ] && grep -qw avx2 /proc/cpuinfo 2>/dev/null; then
    echo "== $(basename "$program") (ENGINE_CPU=sse2)"
    ENGINE_CPU=sse2 "$program"
  fi
done
[ "$found" -eq 1 ] || echo "no benchmark programs in $build/bin"
