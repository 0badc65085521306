#!/usr/bin/env bash
# lockbench-report.exe under Wine, on reports written by the Windows
# lockbench (CR LF): its csv, summary, compare and json say what the Linux
# build says of the same files, with Windows line ends; record runs the
# lockbench.exe beside it; chart runs gnuplot.exe from PATH, says so when there
# is none, and never leaves a partial file.
# Usage: ReportUnderWine.sh WINE REPORT_EXE TINY_EXE FAULTY_EXE FAKE_GNUPLOT_EXE [NATIVE_REPORT]
set -euo pipefail
wine=$1 report=$2 tiny=$3 faulty=$4 fake=$5 native=${6:-}
source "$(dirname "$0")/WineScratch.sh"
cd "$work"

# Two recordings of three runs each, made by the Windows program.
for side in a b; do
  mkdir "$side"
  for run in 1 2 3; do
    "$wine" "$tiny" >"$side/run-$run.txt"
  done
done
grep -q $'\r$' a/run-1.txt || fail "the Windows report has no CR LF line ends"

status=0
check() { # NAME ARGS...: the same output from both builds, CR LF from Windows
  local name=$1
  shift
  status=0
  "$wine" "$report" "$@" >"$name.win" 2>"$name.win.err" || status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status: $(cat "$name.win.err")"
  [ -s "$name.win" ] || fail "$name: no output"
  if grep -qv $'\r$' "$name.win"; then fail "$name: a line without CR LF"; fi
  if [ -n "$native" ]; then
    "$native" "$@" >"$name.linux" 2>/dev/null || fail "$name: the Linux build failed"
    cmp <(tr -d '\r' <"$name.win") "$name.linux" || fail "$name: differs from the Linux build"
  fi
  echo "ok: $name"
}
check csv csv a/run-1.txt
check summary summary a/run-1.txt
check compare compare a/run-1.txt b/run-1.txt
check sample-csv csv a
check sample-summary summary a
check sample-compare compare a b
check groups compare -a a/run-1.txt -a a/run-2.txt -b b/run-1.txt -b b/run-2.txt
check json json a

# Standard input is read byte for byte, not in text mode.
"$wine" "$report" summary <a/run-1.txt >stdin.win || fail "summary from standard input"
cmp stdin.win summary.win || fail "summary from standard input differs from the file's"
# Text mode would make this CR LF line LF like the others, and hide the mix.
{ head -n 1 a/run-1.txt; tail -n +2 a/run-1.txt | tr -d '\r'; } >mixed.txt
status=0
"$wine" "$report" summary <mixed.txt >/dev/null 2>mixed.err || status=$?
[ "$status" -eq 2 ] && grep -q "LF line end in a report whose lines end in CR LF" mixed.err ||
  fail "mixed line ends on standard input: exit status $status: $(cat mixed.err)"
echo "ok: standard input"

version=$("$wine" "$report" --version | tr -d '\r')
[ "$version" = "lockbench-report $(sed -n 's/^project(lockbench VERSION \([0-9.]*\).*/\1/p' \
  "$(dirname "$0")/../../CMakeLists.txt")" ] || fail "--version says: $version"
echo "ok: $version"

# record, with the lockbench.exe beside lockbench-report.exe.
mkdir beside
cp "$report" beside/lockbench-report.exe
cp "$tiny" beside/lockbench.exe
"$wine" beside/lockbench-report.exe record --wait-quiet 0 -n 2 -o rec 2>record.err ||
  fail "record: $(cat record.err)"
for run in 1 2; do
  [ "$(grep -c $'\r$' "rec/run-$run.txt")" -eq 81 ] || fail "rec/run-$run.txt is not a whole report"
done
for key in date cpu logical_cpus physical_cores memory os kernel libc virtualisation governor \
  cpus_allowed cpu_quota lockbench lockbench_size lockbench_sha256 lockbench_build_id report_build; do
  grep -q "^$key: ." rec/machine.txt || fail "machine.txt lacks $key: $(cat rec/machine.txt)"
done
grep -q '^lockbench: .*beside.lockbench\.exe' rec/machine.txt || fail "record ran another lockbench"
grep -q '^lockbench_build_id: PE timestamp [0-9a-f]\{8\}$' rec/machine.txt || fail "no PE timestamp"
[ "$(grep -c '^run-[12]\.txt: good: exit status 0, complete report; before it, others took [0-9.]* %; while it ran, others took [0-9.]* % of its [0-9]* processors\?: \(quiet\|disturbed\); report sha256 [0-9a-f]\{64\}$' rec/runs.txt)" -eq 2 ] ||
  fail "runs.txt: $(cat rec/runs.txt)"
check recording summary rec
status=0
"$wine" beside/lockbench-report.exe record --wait-quiet 0 -n 1 -o rec 2>again.err || status=$?
[ "$status" -eq 2 ] && grep -q "is not empty" again.err || fail "record over a recording"
status=0
LOCKBENCH_FAIL_THREAD_START=3 "$wine" "$report" record --wait-quiet 0 -n 2 -o failed --lockbench "$faulty" \
  2>failed.err || status=$?
[ "$status" -eq 1 ] && grep -q "lockbench failed in run 1 of 2 (exit status 1)" failed.err ||
  fail "record of a failing lockbench: exit status $status: $(cat failed.err)"
[ "$(tail -n 1 failed/run-1.txt | tr -d '\r')" = "Thread #1 creation failed" ] ||
  fail "the failed run's report was not kept"
[ ! -e failed/run-2.txt ] || fail "record went on after a failed run"
grep -q '^run-1\.txt: left out: exit status 1, incomplete report' failed/runs.txt ||
  fail "the failed run is not marked: $(cat failed/runs.txt)"
status=0
"$wine" "$report" record --wait-quiet 0 -n 2 -o missing --lockbench absent.exe 2>missing.err || status=$?
[ "$status" -eq 2 ] && grep -q "cannot run absent.exe" missing.err ||
  fail "record of a missing lockbench: exit status $status: $(cat missing.err)"
echo "ok: record"

# chart, with no gnuplot.exe on PATH, then with a stand-in that copies the
# script through, then with one that fails.
leftovers() { find . -maxdepth 1 -name 'lbc*.tmp' | grep -q . && fail "a temporary file is left"; true; }
# Only PATH is searched: not the current directory, where anyone may have
# left a gnuplot.exe.
cp "$fake" gnuplot.exe
status=0
WINEPATH= "$wine" "$report" chart a/run-1.txt -o none.svg 2>none.err || status=$?
rm gnuplot.exe
[ "$status" -eq 2 ] || fail "chart without gnuplot: exit status $status"
grep -q "gnuplot not found: install gnuplot for Windows" none.err || fail "message: $(cat none.err)"
[ ! -e none.svg ] || fail "chart without gnuplot left a file"
leftovers
echo "ok: chart without gnuplot says so"

mkdir bin
cp "$fake" bin/gnuplot.exe
WINEPATH='Z:'$(pwd -P)'/bin' "$wine" "$report" chart a/run-1.txt -o chart.svg ||
  fail "chart with gnuplot.exe on PATH"
grep -q '^set terminal svg' chart.svg || fail "gnuplot.exe did not get the script"
if [ -n "$native" ]; then
  mkdir linux-bin
  printf '#!/bin/sh\ncat\necho "</svg>"\n' >linux-bin/gnuplot
  chmod +x linux-bin/gnuplot
  PATH="$PWD/linux-bin:$PATH" "$native" chart a/run-1.txt -o chart-linux.svg
  cmp chart.svg chart-linux.svg || fail "the chart's script differs from the Linux build's"
fi
leftovers
echo "ok: chart runs gnuplot.exe from PATH"

echo keep >kept.svg
status=0
LOCKBENCH_FAKE_GNUPLOT_STATUS=3 WINEPATH='Z:'$(pwd -P)'/bin' \
  "$wine" "$report" chart a/run-1.txt -o kept.svg 2>failed.err || status=$?
[ "$status" -eq 2 ] || fail "chart with a failing gnuplot: exit status $status"
grep -q "gnuplot failed (exit status 3)" failed.err || fail "message: $(cat failed.err)"
grep -q "fake gnuplot: failing with status 3" failed.err || fail "gnuplot's own message was lost"
[ "$(cat kept.svg)" = keep ] || fail "a failed chart replaced the file"
leftovers
echo "ok: a failing gnuplot leaves the old file"
