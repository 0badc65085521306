#!/usr/bin/env bash
# lockbench-trial: a whole run in seconds with the report of a full run, line
# for line (81 lines, the same headings and measurement lines), which the
# report tool reads as the trial's schedule, a 125th of lockbench's passes,
# from the mark in the program's file: never from its timings, which a busy
# machine stretches.
# Usage: TrialRun.sh TRIAL TOOL REAL_REPORT
set -euo pipefail
trial=$1 tool=$2 real=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$tool" record --wait-quiet 0 -n 1 -o "$work/trial" --lockbench "$trial" 2>"$work/record.err" ||
  fail "record: exit status $?: $(cat "$work/record.err")"
run=$work/trial/run-1.txt
[ "$(wc -l <"$run")" -eq 81 ] || fail "$(wc -l <"$run") lines, 81 expected"
# The same lines as a full run's once the figures are taken out.
diff <(sed 's/\t[0-9]*\t/\tMS\t/' "$run") <(sed 's/\t[0-9]*\t/\tMS\t/' "$real") >/dev/null ||
  fail "not the shape of a full run's report"
"$tool" csv "$work/trial" >"$work/trial.csv"
grep -q '^256,32000,1,' "$work/trial.csv" || fail "row 256: $(sed -n 2p "$work/trial.csv")"
grep -q '^65536,125,8,' "$work/trial.csv" || fail "row 65536: $(tail -n 1 "$work/trial.csv")"
echo "ok: a trial run has a full run's shape and reads with the trial's pass counts"

# Beside a recording of lockbench's own schedule, it is refused: its figures
# are a 125th of the work.
mkdir "$work/full"
cp "$real" "$work/full/run-1.txt"
echo "run-1.txt: good: exit status 0, complete report" >"$work/full/runs.txt"
grep '^lockbench_schedule: ' "$work/trial/machine.txt" |
  sed 's/: .*/: 256x4000000 512x2000000 1024x1000000 2048x500000 4096x250000 8192x125000 16384x62500 32768x31250 65536x15625/' \
    >"$work/full/machine.txt"
status=0
"$tool" summary "$work/trial" "$work/full" >/dev/null 2>"$work/mixed.err" || status=$?
[ "$status" -eq 2 ] && grep -q 'not a run of the same schedule' "$work/mixed.err" ||
  fail "a trial run beside a full one: exit status $status: $(cat "$work/mixed.err")"
status=0
"$tool" compare "$work/full" "$work/trial" >/dev/null 2>"$work/compared.err" || status=$?
[ "$status" -eq 2 ] && grep -q 'not runs of the same schedule' "$work/compared.err" ||
  fail "a trial run against a full one: exit status $status: $(cat "$work/compared.err")"
echo "ok: a trial run is not read with or against a full one"
