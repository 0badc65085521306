#!/usr/bin/env bash
# What record's processor-time sampling costs the benchmark: PAIRS pairs of
# full runs of one lockbench, each pair one run under record (sampled at every
# line) and one run plain (lockbench > file, nobody watching), the order within
# a pair alternating so that neither side always runs first. The first cell
# (BufferSize=256, one thread) is the one a wake of record could touch most:
# record is woken by the heading written just before it starts. Prints that
# cell per run, the ratio of the sides' geometric means with an exact
# permutation test of it over all splits of the runs, and compare's verdict on
# all 72 cells. Takes PAIRS * 2 full runs (about 8 minutes a pair on 2 vCPUs).
#
#   bench/sampling_cost.sh [PAIRS] [OUT] [LOCKBENCH] [REPORT_TOOL]
set -euo pipefail
pairs=${1:-4}
out=${2:-/tmp/lockbench-sampling-cost}
lockbench=${3:-./build/lockbench}
tool=${4:-./build/lockbench-report}
if [ -e "$out" ]; then
  echo "sampling_cost: $out exists; name a new directory" >&2
  exit 2
fi
mkdir -p "$out/plain"

plain() { # PAIR
  # record looks at the machine for a second before each run; so does this.
  sleep 1
  "$lockbench" >"$out/plain/run-$1.txt" || {
    echo "sampling_cost: plain run $1 failed" >&2
    exit 1
  }
}
sampled() { # PAIR
  "$tool" record -n 1 -o "$out/sampled-$1" --lockbench "$lockbench" 2>>"$out/record.log" || {
    echo "sampling_cost: recorded run $1 failed: $(tail -n 3 "$out/record.log")" >&2
    exit 1
  }
}
for ((pair = 1; pair <= pairs; pair++)); do
  if ((pair % 2)); then
    sampled "$pair"
    plain "$pair"
  else
    plain "$pair"
    sampled "$pair"
  fi
  echo "pair $pair of $pairs done" >&2
done

first() { awk -F '\t' '/^NumThread=1\t/ { print $3; exit }' "$1"; }
a=() b=()
for ((pair = 1; pair <= pairs; pair++)); do
  a+=("$(first "$out/plain/run-$pair.txt")")
  b+=("$(first "$out/sampled-$pair/run-1.txt")")
  echo "pair $pair: first cell plain ${a[-1]} ms, sampled ${b[-1]} ms"
done
grep -h disturbed "$out/record.log" || true

# Exact: every way of labelling the 2*PAIRS runs as two sides of PAIRS is as
# likely when sampling changes nothing.
echo "${a[*]} | ${b[*]}" |
  awk -v label="first cell, sampled over plain" -f "$(dirname "$0")/exact_test.awk"
args=()
for ((pair = 1; pair <= pairs; pair++)); do
  args+=(-a "$out/plain/run-$pair.txt" -b "$out/sampled-$pair/run-1.txt")
done
"$tool" compare "${args[@]}" | grep '^overall' || true
