#!/usr/bin/env bash
# lockbench-trial: a whole run in seconds with the report of a full run, line
# for line (81 lines, the same headings and measurement lines), which the
# report tool reads as the trial's schedule: a 125th of lockbench's passes.
# Usage: TrialRun.sh TRIAL TOOL REAL_REPORT
set -euo pipefail
trial=$1 tool=$2 real=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$trial" >"$work/run.txt" || fail "lockbench-trial: exit status $?"
[ "$(wc -l <"$work/run.txt")" -eq 81 ] || fail "$(wc -l <"$work/run.txt") lines, 81 expected"
# The same lines as a full run's once the figures are taken out.
diff <(sed 's/\t[0-9]*\t/\tMS\t/' "$work/run.txt") <(sed 's/\t[0-9]*\t/\tMS\t/' "$real") >/dev/null ||
  fail "not the shape of a full run's report"
"$tool" summary "$work/run.txt" >"$work/summary.txt"
grep -Eq '^ +256 +32000 ' "$work/summary.txt" || fail "row 256: $(sed -n 4p "$work/summary.txt")"
grep -Eq '^ +65536 +125 ' "$work/summary.txt" || fail "row 65536: $(tail -n 1 "$work/summary.txt")"
echo "ok: a trial run has a full run's shape and reads with the trial's pass counts"

# Mixed with a full run, it is refused: its figures are a 125th of the work.
status=0
"$tool" summary "$work/run.txt" "$real" >/dev/null 2>"$work/mixed.err" || status=$?
[ "$status" -eq 2 ] && grep -q 'not a run of the same schedule' "$work/mixed.err" ||
  fail "a trial run beside a full one: exit status $status: $(cat "$work/mixed.err")"
status=0
"$tool" compare "$real" "$work/run.txt" >/dev/null 2>"$work/compared.err" || status=$?
[ "$status" -eq 2 ] && grep -q 'not runs of the same schedule' "$work/compared.err" ||
  fail "a trial run against a full one: exit status $status: $(cat "$work/compared.err")"
echo "ok: a trial run is not read with or against a full one"
