#!/usr/bin/env bash
# record on a busy machine: before the first run it says the machine is busy
# and waits, at most --wait-quiet seconds (here 2), for it to quiet down; with
# 0 it starts at once. The load is a stand-in, a busy loop on every processor.
# Nothing is timed: the messages say which way each wait ended.
# Usage: RecordBusy.sh TOOL LOCKBENCH_TINY
set -euo pipefail
tool=$1 tiny=$2
work=$(mktemp -d)
loads=()
stop_load() {
  [ ${#loads[@]} -eq 0 ] || kill "${loads[@]}" 2>/dev/null || true
  wait "${loads[@]}" 2>/dev/null || true
  loads=()
}
trap 'stop_load; rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
load() {
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    loads+=($!)
  done
}
# Under the load the runs are a saved report played back: the tiny build
# itself would crawl on processors the load keeps busy.
"$tiny" >"$work/report.txt"
printf '#!/bin/sh\nexec cat "%s"\n' "$work/report.txt" >"$work/played"
chmod +x "$work/played"
record() { # NAME RUNS ARGUMENTS...
  local name=$1 runs=$2
  shift 2
  "$tool" record -n "$runs" -o "$work/$name" --lockbench "$work/played" "$@" 2>"$work/$name.err" ||
    fail "$name: exit status $?: $(cat "$work/$name.err")"
  [ -f "$work/$name/run-$runs.txt" ] || fail "$name: the runs were not made"
}

record progress 2 --wait-quiet 0
grep -q '^run 1 of 2 done in [0-9]*:[0-9][0-9]; about [0-9]*:[0-9][0-9] left$' "$work/progress.err" ||
  fail "progress: no time left after the first run: $(cat "$work/progress.err")"
grep -q '^run 2 of 2 done in [0-9]*:[0-9][0-9]$' "$work/progress.err" ||
  fail "progress: the last run's line: $(cat "$work/progress.err")"
echo "ok: the time left after each run but the last"

load
record bounded 1 --wait-quiet 2
grep -q 'the machine is busy: others took .* waiting up to 0:02' "$work/bounded.err" ||
  fail "bounded: $(cat "$work/bounded.err")"
grep -q 'still busy after 0:02 .*recording anyway' "$work/bounded.err" ||
  fail "bounded: $(cat "$work/bounded.err")"
echo "ok: a machine that stays busy: the wait ends at its bound and the runs are made"

record at-once 1 --wait-quiet 0
! grep -q 'busy' "$work/at-once.err" || fail "at once: $(cat "$work/at-once.err")"
echo "ok: --wait-quiet 0 starts at once"

stop_load
# A machine that quietens during the wait is the wait's own test with a
# scripted machine (QuietWaitTest.cpp): here it would wait for whatever else
# this machine is doing.

status=0
"$tool" record -n 1 -o "$work/bad" --wait-quiet 3601 --lockbench "$tiny" 2>"$work/bad.err" || status=$?
[ "$status" -eq 2 ] && grep -q -- '--wait-quiet takes a number of seconds' "$work/bad.err" ||
  fail "--wait-quiet 3601: exit status $status: $(cat "$work/bad.err")"
echo "ok: --wait-quiet out of range is refused"
