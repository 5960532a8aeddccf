#!/usr/bin/env bash
# Runs every fuzz target of BUILD for SECONDS each, one after the other, on
# its corpus (BUILD/corpus/<target>, grown from BUILD/seeds/<target>) with
# its dictionary, and prints per target the executions per second, the
# coverage reached and the findings (crash, timeout, leak or out-of-memory
# inputs, kept in BUILD/findings/<target>/; copy each one into
# fuzz/regressions/<target>/ once it is fixed). Exit status 1 when anything
# was found.
#   scripts/run-fuzz.sh BUILD SECONDS [TARGET...]
set -uo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 0 ]; then targets=("$@"); else read -r -a targets < "$build/fuzz-targets.txt"; fi

# No display and no sound card: SDL's dummy video and disk audio drivers.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
# The targets' scratch folders in memory where the machine has it: package
# commits flush to disk, and a disk would set the pace of the whole run.
scratch=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
found=0
summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  dict=()
  [ -f "$here/fuzz/dict/$t.dict" ] && dict=(-dict="$here/fuzz/dict/$t.dict")
  log="$build/findings/$t.log"
  before=$(find "$findings" -type f | wc -l)
  echo "== fuzz-$t for ${seconds}s"
  # A scratch folder of its own, removed afterwards even when a finding
  # stopped the target before it could clean up.
  export TMPDIR=$(mktemp -d "$scratch/fuzz-$t.XXXXXX")
  # The processor time it had, as other work on the machine may take some.
  TIMEFORMAT='%0U %0S'
  { time "$build/bin/fuzz-$t" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/seeds/$t" \
      > "$log" 2>&1; } 2> "$log.time"
  status=$?
  rm -rf "$TMPDIR"
  cpu=$(awk '{print $1 + $2}' "$log.time")
  after=$(find "$findings" -type f | wc -l)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  persec=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}')
  cov=$(echo "$last" | grep -oE 'cov: [0-9]+' | awk '{print $2}')
  ft=$(echo "$last" | grep -oE 'ft: [0-9]+' | awk '{print $2}')
  corp=$(echo "$last" | grep -oE 'corp: [0-9]+' | awk '{print $2}')
  new=$((after - before))
  if [ $status -ne 0 ] || [ $new -gt 0 ]; then
    found=1
    grep -E 'ERROR: |fuzz check failed|SUMMARY' "$log" | head -n 3
  fi
  line=$(printf '%-18s %6ss cpu %9s execs %7s exec/s  cov %6s  features %6s  corpus %5s  findings %d%s' \
    "$t" "${cpu:-?}" "${execs:-?}" "${persec:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$new" \
    "$([ $status -ne 0 ] && echo " (exit $status, see $log)")")
  echo "$line"
  summary+=("$line")
done
echo
echo "== fuzz summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit $found
