#!/usr/bin/env bash
# How often lockbench-report compare speaks when it should not, and how often
# it sees a known slowdown, on real runs of one build on this machine.
#
#   bench/calibration.sh [REPORT_TOOL] [POOL]
#
# POOL is a recording of 10 runs of one unchanged build (record -n 10 -o POOL).
# Every way of splitting it into two sides of 5 is compared: as they are (any
# verdict is false), and with side B's cells scaled by 1.05 and 1.10 (the
# overall verdict should be "slower"); --fail-above 0 is tried on each. Works
# with any version of the tool that prints a verdict per line.
set -euo pipefail
tool=${1:-./build/lockbench-report}
pool=${2:-docs/recordings/same-build-pool}
runs=("$pool"/run-*.txt)
if [ ${#runs[@]} -ne 10 ]; then
  echo "calibration: $pool must hold 10 runs, not ${#runs[@]}" >&2
  exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

scale() { # FACTOR FILE
  awk -v f="$1" -F '\t' 'BEGIN { OFS = "\t" } /^NumThread=/ { $3 = sprintf("%d", $3 * f + 0.5) } { print }' "$2"
}

for factor in 1.00 1.05 1.10; do
  splits=0 any=0 overall=0 gate=0 cannot=0
  for mask in $(seq 0 1023); do
    members=0
    for bit in $(seq 0 9); do members=$((members + (mask >> bit & 1))); done
    [ "$members" -eq 5 ] || continue
    arguments=()
    for index in $(seq 0 9); do
      if (( mask >> index & 1 )); then
        arguments+=(-a "${runs[$index]}")
      else
        scale "$factor" "${runs[$index]}" >"$scratch/b$index.txt"
        arguments+=(-b "$scratch/b$index.txt")
      fi
    done
    output=$("$tool" compare "${arguments[@]}")
    status=0
    "$tool" compare --fail-above 0 "${arguments[@]}" >/dev/null 2>&1 || status=$?
    splits=$((splits + 1))
    grep -v '^cells:' <<<"$output" | grep -qE '(slower|faster)' && any=$((any + 1))
    grep -qE '^overall.*, slower' <<<"$output" && overall=$((overall + 1))
    [ "$status" -eq 1 ] && gate=$((gate + 1))
    [ "$status" -eq 3 ] && cannot=$((cannot + 1))
  done
  awk -v f="$factor" -v n="$splits" -v any="$any" -v o="$overall" -v g="$gate" -v c="$cannot" \
    'BEGIN { printf "B x %s, %d splits of 5+5: any verdict %.1f %%, overall slower %.1f %%, --fail-above 0 fails %.1f %% (cannot judge %.1f %%)\n", f, n, 100 * any / n, 100 * o / n, 100 * g / n, 100 * c / n }'
done
