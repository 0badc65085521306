#!/usr/bin/env bash
# Ends the Windows tiny-schedule program on a worker-creation failure, with
# workers blocked at the gate, TIMES times under Wine: every run must end with
# status 1 and the complete report, never a crash.
# Usage: RepeatFailureExit.sh WINE FAULTY_EXE TIMES
set -euo pipefail
wine=$1 faulty=$2 times=$3
source "$(dirname "$0")/WineScratch.sh"

# One worker blocked (the second of two fails), or seven (the eighth fails).
declare -A lines=([3]=3 [72]=18)
for ((run = 1; run <= times; run++)); do
  start=$((run % 2 ? 72 : 3))
  status=0
  LOCKBENCH_FAIL_THREAD_START=$start "$wine" "$faulty" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || { echo "FAIL: run $run (failure at start $start): exit status $status" >&2; exit 1; }
  [ "$(wc -l <"$work/out")" -eq "${lines[$start]}" ] && tail -n 1 "$work/out" | grep -q "creation failed" ||
    { echo "FAIL: run $run: report incomplete" >&2; exit 1; }
done
echo "ok: $times creation failures, each exit 1 with the complete report"
