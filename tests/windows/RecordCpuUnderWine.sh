#!/usr/bin/env bash
# record under Wine with a stand-in whose processor time is known: it works
# 200 ms before the cell of 1 thread, 600 ms before that of 3 and sleeps
# before that of 2. Wine answers GetProcessTimes for another process with a
# few hundredths of a second whatever it did, so record must keep the run
# and mark its processor time missing, saying why, rather than write those
# figures; should a Wine report them one day, the cells must follow the work
# and not the sleep (an order and a proportion, never a timing). Asked for the
# workers' finish times, record on Windows keeps the run and says in each
# run-N.finish why there are none.
# Usage: RecordCpuUnderWine.sh WINE REPORT_EXE STANDIN_EXE
set -euo pipefail
wine=$1 report=$2 standin=$3
source "$(dirname "$0")/WineScratch.sh"
cd "$work"

"$wine" "$report" record --wait-quiet 0 -n 1 -o rec --lockbench "$standin" 2>record.err ||
  fail "record: $(cat record.err)"
grep -q '^run-1\.txt: good: ' rec/runs.txt || fail "the run was not kept: $(cat rec/runs.txt)"
head -n 1 rec/run-1.cpu | tr -d '\r' | grep -qx 'lockbench cpu 1' ||
  fail "no processor-time file: $(cat rec/run-1.cpu)"
"$wine" "$report" csv rec >cells.csv 2>csv.err || fail "csv: $(cat csv.err)"
"$wine" "$report" summary rec >summary.txt 2>summary.err || fail "summary: $(cat summary.err)"
header=$(tr -d '\r' <cells.csv | head -n 1)

"$wine" "$report" record --wait-quiet 0 --finish-times -n 1 -o observed --lockbench "$standin" \
  2>observed.err || fail "record --finish-times: $(cat observed.err)"
grep -q '^run-1\.txt: good: ' observed/runs.txt || fail "the observed run was not kept"
tr -d '\r' <observed/run-1.finish | grep -qx "missing: finish times are observed on Linux only: .*" ||
  fail "run-1.finish does not say why: $(cat observed/run-1.finish)"
"$wine" "$report" summary observed >observed.txt 2>&1 || fail "summary: $(cat observed.txt)"
grep -q 'run-1.txt: not observed: finish times are observed on Linux only' observed.txt ||
  fail "summary does not say why: $(cat observed.txt)"

if grep -q '^missing: ' rec/run-1.cpu; then
  grep -q "^missing: Wine does not report another process's processor time" rec/run-1.cpu ||
    fail "missing for another reason: $(cat rec/run-1.cpu)"
  [ "$header" = buffer_size,pass_count,threads,elapsed_ms ] || fail "csv invents cpu_ms: $header"
  grep -q 'Processors kept busy' summary.txt && fail "summary invents processors kept busy"
  grep -q 'Wine does not report' summary.txt || fail "summary does not say why: $(cat summary.txt)"
  echo "ok: under this Wine, processor time is marked missing and nothing is invented"
  exit 0
fi

[ "$header" = buffer_size,pass_count,threads,elapsed_ms,cpu_ms ] || fail "csv: $header"
# The first row's cells of 1, 2 and 3 threads: work, sleep, three times the work.
read -r work sleep more < <(tr -d '\r' <cells.csv |
  awk -F, 'NR > 1 && $1 == 256 && $3 <= 3 { printf "%s ", $5 } END { print "" }')
echo "processor milliseconds: work $work, sleep $sleep, three times the work $more"
awk -v w="$work" -v s="$sleep" -v m="$more" 'BEGIN {
  exit !(w != "" && s != "" && m != "" && w > 5 * s && m > 1.5 * w && m < 6 * w) }' ||
  fail "the cells do not follow the work: $(cat rec/run-1.cpu)"
grep -q 'Processors kept busy' summary.txt || fail "summary does not show the processors kept busy"
echo "ok: record takes each cell's processor time under Wine"
