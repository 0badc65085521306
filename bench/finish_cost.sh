#!/usr/bin/env bash
# What observing the workers' finish times costs the measurement: PAIRS pairs
# of runs of one lockbench, both under record, one with --finish-times and
# one without, the order within a pair alternating so that neither side
# always runs first. The two differ only by the observer preloaded into the
# run. Prints, per run, the first cell (BufferSize=256, one worker) and the
# whole run (the sum of its 72 cells), B's (observed) over A's (plain) with an
# exact permutation test of each over all splits of the runs, and compare's
# verdict on all 72 cells. lockbench takes about 4 minutes a run on 2 vCPUs,
# lockbench-trial a few seconds.
#
#   bench/finish_cost.sh [PAIRS] [OUT] [LOCKBENCH] [REPORT_TOOL]
set -euo pipefail
pairs=${1:-4}
out=${2:-/tmp/lockbench-finish-cost}
lockbench=${3:-./build/lockbench}
tool=${4:-./build/lockbench-report}
if [ -e "$out" ]; then
  echo "finish_cost: $out exists; name a new directory" >&2
  exit 2
fi
mkdir -p "$out"

run() { # SIDE PAIR [--finish-times]
  "$tool" record --wait-quiet 0 ${3:-} -n 1 -o "$out/$1-$2" --lockbench "$lockbench" \
    2>>"$out/record.log" || {
    echo "finish_cost: $1 run $2 failed: $(tail -n 3 "$out/record.log")" >&2
    exit 1
  }
}
for ((pair = 1; pair <= pairs; pair++)); do
  if ((pair % 2)); then
    run observed "$pair" --finish-times
    run plain "$pair"
  else
    run plain "$pair"
    run observed "$pair" --finish-times
  fi
  echo "pair $pair of $pairs done" >&2
done

first() { awk -F '\t' '/^NumThread=1\t/ { print $3; exit }' "$1"; }
whole() { awk -F '\t' '/^NumThread=/ { sum += $3 } END { print sum }' "$1"; }
a=() b=() wa=() wb=()
for ((pair = 1; pair <= pairs; pair++)); do
  a+=("$(first "$out/plain-$pair/run-1.txt")")
  b+=("$(first "$out/observed-$pair/run-1.txt")")
  wa+=("$(whole "$out/plain-$pair/run-1.txt")")
  wb+=("$(whole "$out/observed-$pair/run-1.txt")")
  echo "pair $pair: first cell plain ${a[-1]} ms, observed ${b[-1]} ms;" \
    "whole run plain ${wa[-1]} ms, observed ${wb[-1]} ms"
done
grep -h disturbed "$out/record.log" || true
grep -L '^report sha256 ' "$out"/observed-*/run-1.finish | sed 's/$/: no finish times observed/'

echo "${a[*]} | ${b[*]}" |
  awk -v label="first cell, observed over plain" -f "$(dirname "$0")/exact_test.awk"
echo "${wa[*]} | ${wb[*]}" |
  awk -v label="whole run, observed over plain" -f "$(dirname "$0")/exact_test.awk"
args=()
for ((pair = 1; pair <= pairs; pair++)); do
  args+=(-a "$out/plain-$pair/run-1.txt" -b "$out/observed-$pair/run-1.txt")
done
"$tool" compare "${args[@]}" | grep '^overall' || true
