// record, chart and the reading of recordings, attacked as a careless script
// or a hostile user would: each case builds its small fixture in a scratch
// directory, runs lockbench-report, and checks that nothing was lost,
// overwritten, left behind or read as a good run. A case is a shell script:
// it exits 0 when lockbench-report held, 77 to be skipped (with why on
// standard output), and otherwise says what went wrong.
#include "../RunProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// One hostile case: a name and a shell script. The script is run after Helpers in the same shell,
// so it can call fail, skip, runs, reads and the other helpers and read R, T, G, A, D and
// SANITIZED. Exiting 0 passes the case, 77 skips it with the reason on standard output, and
// anything else fails it with what fail printed.
struct HostileCase {
  // This becomes the test's parameter name through the generator in INSTANTIATE_TEST_SUITE_P.
  // Google Test takes only letters, digits and underscores there, and no two cases may share a
  // name, so each entry here is one CamelCase word.
  const char* Name;
  // Appended straight after Helpers. Each script begins with a line break, so its first command
  // never runs on to the last line of Helpers. Paths are built from $D, never from the working
  // directory.
  const char* Script;
};

// Shared by every case: R the tool, T the tiny-schedule lockbench, G a real
// report, A a real recording, D the scratch directory.
const char* const Helpers = R"SH(
fail() { echo "$*"; [ -s "$D/err" ] && { echo "standard error:"; cat "$D/err"; }; exit 1; }
skip() { echo "$*"; exit 77; }
# An executable stand-in: NAME, then the body of a shell script.
fake() { printf '#!/bin/sh\n%s\n' "$2" >"$D/$1"; chmod +x "$D/$1"; }
# The committed run with every figure times F: another run of its schedule,
# whatever this machine's load (which stretches a tiny run's rows at will).
scaled() { awk -F '\t' -v f="$1" 'BEGIN { OFS = "\t" } /^NumThread=/ { $3 = int($3 * f) } { print }' "$G"; }
# A recording of runs of one schedule: DIR, then the run numbers; no two
# runs made alike, as no two real runs are.
made=0
runs() { dir=$1; shift; mkdir -p "$D/$dir"; for n in "$@"; do
  made=$((made + 1)); scaled "1.$(printf '%03d' "$made")" >"$D/$dir/run-$n.txt"; done; }
# Whether summary of DIR reads COUNT ("2 runs") and says PATTERN on
# standard error, of the runs it left out.
reads() { # DIR COUNT PATTERN
  "$R" summary "$D/$1" >"$D/out" 2>"$D/err" || fail "summary of $1: status $?"
  grep -q "($2)" "$D/out" || fail "expected $2: $(head -1 "$D/out")"
  grep -q "$3" "$D/err" || fail "no word of $3"; }
# Waits up to 10 s for FILE to hold something.
await() { i=0; while [ ! -s "$1" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done; [ -s "$1" ]; }
# Whether the process in FILE has ended (a zombie has), after up to 5 s.
running() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }
gone() { i=0; while running "$(cat "$1")" && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  ! running "$(cat "$1")"; }
# record in the background ("background_record ... &"), with a deadline: the
# job is timeout itself, which passes signals on, and kills record, status 137,
# if it overruns.
background_record() { exec timeout --foreground -s KILL 20 "$R" record --wait-quiet 0 "$@"; }
# Starts a recording of RUNS runs in the background ($r: its job) of a run
# that stops in its first row, deaf to stop requests if HOW is "deaf"; returns
# once the run has started ($D/pid: its process).
start_recording() { # RUNS HOW
  deaf=; [ "$2" = deaf ] && deaf="trap '' INT TERM HUP; "
  fake lb "${deaf}echo \$\$ >\"$D/pid\"; echo BufferSize=256; exec sleep 60"
  background_record -n "$1" -o "$D/rec" --lockbench "$D/lb" 2>"$D/err" & r=$!
  await "$D/pid" || fail "the run did not start"; }
# Whether that recording ends with status 130, its run gone with it.
ends_interrupted() {
  wait $r; s=$?; [ $s = 130 ] || fail "status $s"
  gone "$D/pid" || fail "the run outlived record"; }
needs_gnuplot() { command -v gnuplot >/dev/null || skip "gnuplot is not installed (Debian: gnuplot-nox)"; }
# A whole SVG ends with its closing tag.
whole_svg() { tail -c 16 "$1" | tr -d ' \n' | grep -q '</svg>$'; }
# A memory limit to show that a read is bounded; none under a sanitizer,
# whose shadow memory alone is beyond any such limit.
memory_limit() { [ -n "$SANITIZED" ] && echo : || echo "ulimit -v $1"; }
)SH";

// Each entry runs in its own shell with its own scratch directory, so the helpers' made counter
// starts again at 0 for every case. For example, "runs r 1 3" writes run-1.txt scaled by 1.001 and
// run-3.txt scaled by 1.002. The statuses checked across the cases are 2 for refused usage or
// input, 1 when record finished with a run left out, 0 for a good recording, and 130 for an
// interrupted one. Some cases need root, gnuplot, python3 or script and skip without them.
const HostileCase Cases[] = {
    {"RecordChangesNothingInADirectoryHoldingRuns", R"SH(
cp -r "$A" "$D/d"; rm "$D/d/run-1.txt"; (cd "$D/d" && md5sum * >"$D/sums")
"$R" record --wait-quiet 0 -n 3 -o "$D/d" --lockbench "$T" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "status $s"
(cd "$D/d" && md5sum -c --quiet "$D/sums") || fail "a file of the old recording changed"
[ ! -e "$D/d/run-1.txt" ] || fail "run-1.txt was written into someone else's recording"
mkdir "$D/e"; echo "cpu: someone else's" >"$D/e/machine.txt"
"$R" record --wait-quiet 0 -n 1 -o "$D/e" --lockbench "$T" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "status $s with an unrelated machine.txt"
[ "$(cat "$D/e/machine.txt")" = "cpu: someone else's" ] || fail "machine.txt overwritten"
)SH"},
    {"RecordNeverWritesThroughALink", R"SH(
echo precious >"$D/victim"; echo precious >"$D/victim2"
mkdir "$D/pre"; ln -s "$D/victim" "$D/pre/machine.txt"
"$R" record --wait-quiet 0 -n 1 -o "$D/pre" --lockbench "$T" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "status $s with a link named machine.txt"
# Links planted while the first run runs: the next run's file and the notes.
fake lb "\"$T\"; [ -e \"$D/planted\" ] || { ln -s \"$D/victim\" \"$D/rec/run-2.txt\"; ln -sf \"$D/victim2\" \"$D/rec/runs.txt\"; touch \"$D/planted\"; }"
"$R" record --wait-quiet 0 -n 2 -o "$D/rec" --lockbench "$D/lb" 2>"$D/err"; s=$?
[ "$(cat "$D/victim")" = precious ] || fail "the run was written through the link run-2.txt"
[ "$(cat "$D/victim2")" = precious ] || fail "the notes were written through the link runs.txt"
[ $s = 2 ] || fail "status $s: a run file that exists already must stop the recording"
grep -q "run-2.txt" "$D/err" || fail "no word of run-2.txt"
)SH"},
    {"ChartCutShortByAFullDiskNeverReplacesAWholeOne", R"SH(
needs_gnuplot
[ "$(id -u)" = 0 ] || skip "needs root, to mount a small tmpfs as a full disk"
mkdir "$D/m"; mount -t tmpfs -o size=48k tmpfs "$D/m" 2>/dev/null || skip "cannot mount a tmpfs here"
trap 'umount "$D/m"' EXIT
"$R" chart "$G" -o "$D/m/c.svg" 2>"$D/err" || fail "the first chart failed"
cp "$D/m/c.svg" "$D/whole.svg"
for command in "chart $A" "compare $A $A/../before-gate"; do
  "$R" $command -o "$D/m/c.svg" >/dev/null 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "$command: status $s on a full disk"
  cmp -s "$D/m/c.svg" "$D/whole.svg" || fail "$command: the whole chart was replaced"
  ! ls -a "$D/m" | grep -q lockbench-chart || fail "$command: a temporary file was left"
done
)SH"},
    {"OneEmptyRunLeavesTheRestOfARecordingReadable", R"SH(
runs r 1 3; : >"$D/r/run-2.txt"
reads r "2 runs" "run-2.txt left out: empty"
)SH"},
    {"ProgramThatCannotStartLeavesNoRunFile", R"SH(
printf '#!/nonexistent/interpreter\n' >"$D/lb"; chmod +x "$D/lb"
"$R" record --wait-quiet 0 -n 1 -o "$D/rec" --lockbench "$D/lb" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "status $s"
[ ! -e "$D/rec/run-1.txt" ] || fail "an empty run-1.txt was left behind"
)SH"},
    {"RunThatIsNotWholeAndGoodIsMarkedAndNeverRead", R"SH(
# Each line: what the stand-in does, then how runs.txt must say it ended.
while IFS=@ read -r body ended; do
  rm -rf "$D/rec"; fake lb "$body"
  "$R" record --wait-quiet 0 -n 2 -o "$D/rec" --lockbench "$D/lb" 2>"$D/err"; s=$?
  [ $s = 1 ] || fail "$body: status $s"
  grep -q "^run-1.txt: left out: $ended" "$D/rec/runs.txt" || fail "$body: runs.txt: $(cat "$D/rec/runs.txt")"
  [ ! -e "$D/rec/run-2.txt" ] || fail "$body: the recording went on"
  "$R" summary "$D/rec" >/dev/null 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "$body: a recording of no good run read with status $s"
  grep -q "run-1.txt left out: $ended" "$D/err" || fail "$body: no word of the left-out run"
done <<EOF
echo garbage@exit status 0, not a report (line 1: expected
"$T" | head -n 20@exit status 0, incomplete report (stopped
"$T"; exit 1@exit status 1, complete report
"$T"; kill -9 \$\$@ended by signal 9, complete report
EOF
)SH"},
    {"FailedRunIsLeftOutOfTheGoodOnes", R"SH(
# The first run is good, the second fails after a whole report.
fake lb "\"$T\"; [ -e \"$D/once\" ] && exit 3; touch \"$D/once\""
"$R" record --wait-quiet 0 -n 3 -o "$D/rec" --lockbench "$D/lb" 2>"$D/err"; s=$?
[ $s = 1 ] || fail "status $s"
grep -q "^run-1.txt: good" "$D/rec/runs.txt" || fail "runs.txt: $(cat "$D/rec/runs.txt")"
reads rec "1 run" "run-2.txt left out: exit status 3"
)SH"},
    {"HangupEndsTheRunAndMarksIt", R"SH(
start_recording 2 hearing
kill -HUP $r; ends_interrupted
grep -q "^run-1.txt: left out: interrupted" "$D/rec/runs.txt" || fail "runs.txt: $(cat "$D/rec/runs.txt")"
)SH"},
    {"SecondInterruptEndsARunThatIgnoresTheFirst", R"SH(
start_recording 1 deaf
kill -INT $r; sleep 0.5; running "$(cat "$D/pid")" || fail "the run was ended at the first interrupt"
kill -INT $r; ends_interrupted
)SH"},
    {"GracePeriodEndsARunThatIgnoresTheStop", R"SH(
start_recording 1 deaf
kill -TERM $r; ends_interrupted
grep -q "did not stop" "$D/err" || fail "no word of the run being ended"
)SH"},
    {"InterruptedChartLeavesNoFileAndNoProcess", R"SH(
mkdir "$D/bin"; fake bin/gnuplot "echo \$\$ >\"$D/pid\"; exec sleep 30"
PATH="$D/bin:$PATH" timeout -s KILL 20 "$R" chart "$G" -o "$D/c.svg" 2>"$D/err" & r=$!
await "$D/pid" || fail "gnuplot did not start"
kill -INT $r; wait $r; s=$?
[ $s = 130 ] || fail "status $s"
gone "$D/pid" || fail "gnuplot outlived the chart"
! ls -a "$D" | grep -q lockbench-chart || fail "a temporary file was left"
[ ! -e "$D/c.svg" ] || fail "a chart was published"
)SH"},
    {"ChartWithAStandardStreamClosed", R"SH(
needs_gnuplot
"$R" chart "$G" -o "$D/in.svg" <&- 2>"$D/err" || fail "standard input closed: status $?"
whole_svg "$D/in.svg" || fail "standard input closed: the chart is not whole"
"$R" chart "$G" -o "$D/out.svg" >&- 2>"$D/err" || fail "standard output closed: status $?"
whole_svg "$D/out.svg" || fail "standard output closed: the chart is not whole"
"$R" chart "$G" -o "$D/err.svg" 2>&- || fail "standard error closed: status $?"
whole_svg "$D/err.svg" || fail "standard error closed: the chart is not whole"
)SH"},
    {"HugeMachineFileIsRefusedUnread", R"SH(
runs r 1 2; truncate -s 200M "$D/r/machine.txt"
($(memory_limit 300000); "$R" summary "$D/r" >"$D/out" 2>"$D/err"); s=$?
[ $s = 2 ] || fail "status $s"
grep -q "machine.txt: larger than" "$D/err" || fail "no word of the size"
)SH"},
    {"FifoInARecordingNeverHangsTheReader", R"SH(
for name in machine.txt runs.txt run-2.txt; do
  rm -rf "$D/r"; runs r 1; mkfifo "$D/r/$name"
  timeout 10 "$R" summary "$D/r" >/dev/null 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "$name as a FIFO: status $s"
  grep -q "$name: not a regular file" "$D/err" || fail "$name as a FIFO: no word of it"
done
)SH"},
    {"ControlCharactersAreShownEscaped", R"SH(
runs r 1 2; printf 'cpu: \033]2;owned\007\033[2Jred\n' >"$D/r/machine.txt"
runs r2 1 2; cp "$D/r/machine.txt" "$D/r2/"
scaled 1.5 >"$D/$(printf 'x\033[2Jy').txt"
for command in "summary $D/r" "compare $D/r $D/r2"; do
  "$R" $command >"$D/out" 2>"$D/err" || fail "$command: status $?"
  ! tr -d '\n' <"$D/out" | grep -q "$(printf '[\001-\010\013-\037\177]')" || fail "$command printed a control character"
  grep -q 'cpu: \\x1b\]2;owned\\x07' "$D/out" || fail "$command: the escaped cpu is missing"
done
"$R" summary "$D/r" "$D/$(printf 'x\033[2Jy').txt" >"$D/out" 2>"$D/err" || fail "status $?"
! grep -q "$(printf '\033')" "$D/out" || fail "a file name's control character was printed"
)SH"},
    {"GapsAndStrayNamesInARecordingAreReported", R"SH(
runs r 1 3
reads r "2 runs" "run-2.txt is missing"
runs s 1 2; cp "$D/s/run-1.txt" "$D/s/run-01.txt"; cp "$D/s/run-1.txt" "$D/s/run-0.txt"
reads s "2 runs" "run-01.txt ignored"
)SH"},
    {"CompareRefusesReportsOfDifferentSchedules", R"SH(
# A test build's run, made from the committed report so that no load can
# stretch it: a report named alone is told by its timings.
scaled 0.002 >"$D/tiny.txt"
"$R" compare "$G" "$D/tiny.txt" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "status $s: $(tail -2 "$D/out")"
grep -q "schedule" "$D/err" || fail "no word of the schedules"
)SH"},
    {"CsvQuotesNamesWithCommasAndLineBreaks", R"SH(
command -v python3 >/dev/null || skip "python3 reads the CSV"
# Three reports of one schedule whatever the machine's load.
cp "$G" "$D/a,b.txt"; scaled 1.02 >"$D/c
d.txt"; scaled 0.98 >"$D/e\"f.txt"
"$R" csv "$D/a,b.txt" "$D/c
d.txt" "$D/e\"f.txt" >"$D/out.csv" 2>"$D/err" || fail "status $?"
python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
bad = [r for r in rows if len(r) != 5]
sys.exit("rows not of 5 fields: %r" % bad[:3] if bad else 0)' "$D/out.csv" || fail "not RFC 4180"
)SH"},
    {"ProgressOnATerminalReadsOnlyTheEndOfALongRun", R"SH(
command -v script >/dev/null || skip "script (bsdutils) gives record a terminal"
fake lb 'head -c 100000000 /dev/zero | tr "\\0" x; sleep 1'
script -qec "$(memory_limit 200000); \"$R\" record --wait-quiet 0 -n 1 -o \"$D/rec\" --lockbench \"$D/lb\" 2>\"$D/err\"; echo \$? >\"$D/status\"" /dev/null >/dev/null
s=$(cat "$D/status")
[ "$s" = 1 ] || fail "status $s"
grep -q "^run-1.txt: left out: too long (ended by record past 64 KiB" "$D/rec/runs.txt" || fail "runs.txt: $(cat "$D/rec/runs.txt")"
# Ended once past the bound, not left to write its 100 MB.
[ "$(wc -c <"$D/rec/run-1.txt")" -lt 100000000 ] || fail "the run wrote all it meant to"
)SH"},
    {"ReportSwappedForAFifoAsItRunsNeverHoldsRecordUp", R"SH(
# The run writes its report, then puts a FIFO in its place: record reads the
# file it made, never the name again.
fake lb 'cat "$G"; p=$(readlink /proc/$$/fd/1); rm "$p"; mkfifo "$p"; sleep 1'
background_record -n 1 -o "$D/rec" --lockbench "$D/lb" 2>"$D/err"; s=$?
[ $s = 0 ] || fail "status $s"
grep -q "^run-1.txt: good: exit status 0, complete report" "$D/rec/runs.txt" || fail "runs.txt: $(cat "$D/rec/runs.txt")"
"$R" summary "$D/rec" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "summary: status $s"
grep -q "run-1.txt: not a regular file" "$D/err" || fail "summary: no word of the FIFO"
)SH"},
    {"OneRunRecordingKeepsItsFactsAndMarks", R"SH(
runs r 1; echo "cpu: Example CPU" >"$D/r/machine.txt"
echo "run-1.txt: good: exit status 0, complete report; before it, others took 0.0 %; while it ran, others took 30.0 % and steal 0.0 % of its 2 processors: disturbed" >"$D/r/runs.txt"
"$R" summary "$D/r" >"$D/out" 2>"$D/err" || fail "status $?"
grep -q "cpu: Example CPU" "$D/out" || fail "the machine's facts are missing"
grep -q "disturbed" "$D/out" || fail "the disturbed mark is missing"
)SH"},
    {"NumericOptionsAreFiniteAndSensible", R"SH(
"$T" >"$D/t.txt"
for arguments in "compare --fail-above 1$(printf '%0400d' 0) $D/t.txt $D/t.txt" \
    "compare --fail-above -1 $D/t.txt $D/t.txt" "compare --fail-above nan $D/t.txt $D/t.txt" \
    "compare --fail-above inf $D/t.txt $D/t.txt" "record -n 0 -o $D/rec" "record -n 10000 -o $D/rec" \
    "record -n -1 -o $D/rec"; do
  "$R" $arguments >/dev/null 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "$arguments: status $s"
done
[ ! -e "$D/rec" ] || fail "record made its directory on bad usage"
)SH"},
    {"RunOfAnotherScheduleInASideIsRefused", R"SH(
scaled 0.002 >"$D/tiny.txt"
for n in 1 2 3 4 5; do cp "$G" "$D/g$n.txt"; done
"$R" summary "$D/g1.txt" "$D/tiny.txt" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "summary: status $s"
grep -q "tiny.txt: not a run of the same schedule" "$D/err" || fail "summary: no word of tiny.txt"
awk -F '\t' 'BEGIN { OFS = "\t" } /^NumThread=/ { $3 = int($3 * 1.5) } { print }' "$G" >"$D/slow.txt"
"$R" compare --fail-above 5 -a "$D/g1.txt" -a "$D/g2.txt" -a "$D/g3.txt" -a "$D/g4.txt" \
  -b "$D/slow.txt" -b "$D/tiny.txt" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "the gate: status $s"
grep -q "tiny.txt" "$D/err" || fail "the gate: no word of tiny.txt"
)SH"},
    {"RunFileReadTwiceIsRefused", R"SH(
for n in 1 2 3 4; do cp "$G" "$D/g$n.txt"; done
ln -s "$D/g1.txt" "$D/link.txt"; runs r 1 2
for arguments in "-a $D/g1.txt -a $D/g1.txt -b $D/g2.txt" "-a $D/g1.txt -b $D/link.txt" \
    "$D/r $D/r" "-a $D/r -b $D/r/run-1.txt"; do
  "$R" compare $arguments >"$D/out" 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "compare $arguments: status $s"
  grep -q "the same file" "$D/err" || fail "compare $arguments: no word of the file read twice"
done
"$R" summary "$D/g1.txt" "$D/link.txt" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "summary of one file twice: status $s"
)SH"},
    {"RunWithoutAnOutcomeIsLeftOut", R"SH(
"$R" record --wait-quiet 0 -n 2 -o "$D/rec" --lockbench "$T" 2>"$D/err" || fail "record: status $?"
"$T" >"$D/rec/run-3.txt"
reads rec "2 runs" "run-3.txt left out: no outcome in runs.txt"
)SH"},
    {"NothingRecordStartsOutlivesIt", R"SH(
[ -d /proc/self ] || skip "needs /proc to see the run"
fake lb "echo \$\$ >\"$D/pid\"; echo BufferSize=256; while :; do sleep 0.2; done"
"$R" record --wait-quiet 0 -n 1 -o "$D/rec" --lockbench "$D/lb" 2>"$D/err" & r=$!
await "$D/pid" || fail "the run did not start"
kill -KILL $r; wait $r
gone "$D/pid" || fail "the run outlived record, killed with SIGKILL"
"$R" summary "$D/rec" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "a recording of no finished run read with status $s"
grep -q "run-1.txt left out: no outcome" "$D/err" || fail "no word of the run without an outcome"
)SH"},
    {"ProgramFolderKeepsItsRecordingsNotes", R"SH(
fake bad "cat \"$G\"; exit 1"
"$R" record --wait-quiet 0 -n 1 -o "$D/two" --lockbench "$T" --lockbench "$D/bad" 2>"$D/err"; s=$?
[ $s = 1 ] || fail "record: status $s"
# Through a link, and copied out of the recording under its own name.
ln -s "$D/two/2-bad" "$D/link"; mkdir "$D/away"; cp -r "$D/two/2-bad" "$D/away/"
for folder in link away/2-bad; do
  "$R" summary "$D/$folder" >"$D/out" 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "summary of the $folder: status $s: the failed run was read"
done
grep -q "read it inside its recording" "$D/err" || fail "the copy: no word of why"
)SH"},
    {"HtmlWhoseChartFailsKeepsTheOldPage", R"SH(
mkdir "$D/bin"; fake bin/gnuplot "exit 1"; echo old >"$D/page.html"
PATH="$D/bin:$PATH" "$R" html -o "$D/page.html" "$G" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "status $s"
[ "$(cat "$D/page.html")" = old ] || fail "the old page was replaced"
! ls -a "$D" | grep -q '^\.lockbench' || fail "a temporary file was left"
PATH="$D/bin:$PATH" "$R" compare "$G" "$A" -o "$D/c.svg" >"$D/out" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "compare -o: status $s"
grep -q "B / A" "$D/out" || fail "compare -o: the table was not written"
)SH"},
    {"EightBitAndStrayControlsAreEscaped", R"SH(
runs r 1; printf 'cpu: a\302\233b\233c\303\251\n' >"$D/r/machine.txt"
: >"$D/r/$(printf 'run-\033]0;PWNED\007.txt')"
"$R" summary "$D/r" >"$D/out" 2>"$D/err" || fail "status $?"
# No C0, DEL or C1 byte: the one well-formed character here, é, has none.
for file in out err; do
  ! LC_ALL=C grep -q "$(printf '[\001-\010\013-\037\177\200-\237]')" "$D/$file" ||
    fail "a control byte reached standard $file"
done
grep -q 'cpu: a\\xc2\\x9bb\\x9bcé' "$D/out" || fail "the cpu is not shown escaped: $(grep cpu "$D/out")"
grep -q 'run-\\x1b\]0;PWNED\\x07.txt' "$D/err" || fail "the stray name is not shown escaped"
)SH"},
    {"LongOutputNamesWork", R"SH(
name=$(printf 'p%.0s' $(seq 1 240))
for command in "html -o $D/$name.html" "chart -o $D/$name.svg"; do
  case $command in chart*) command -v gnuplot >/dev/null || continue;; esac
  "$R" $command "$G" >"$D/out" 2>"$D/err" || fail "$command: status $?"
done
[ -s "$D/$name.html" ] || fail "no page"
)SH"},
    {"OptionsGivenTwiceAreRefused", R"SH(
for arguments in "compare --fail-above 1 --fail-above 2 $G $A" "chart -o $D/a.svg -o $D/b.svg $G"; do
  "$R" $arguments >/dev/null 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "$arguments: status $s"
  grep -q "twice" "$D/err" || fail "$arguments: no word of the option given twice"
done
)SH"},
    {"RecordNeverWritesIntoAFolderSwappedForALink", R"SH(
# After its first run the stand-in moves away the folder it was written into
# (the recording, or its own program's folder) and leaves a link in its place.
for where in rec rec/1-lb; do
  rm -rf "$D/rec" "$D/moved" "$D/elsewhere" "$D/swapped"; mkdir "$D/elsewhere"
  fake lb "cat \"$G\"; [ -e \"$D/swapped\" ] && exit 0; touch \"$D/swapped\"
mv \"$D/$where\" \"$D/moved\"; ln -s \"$D/elsewhere\" \"$D/$where\""
  second=; [ $where = rec/1-lb ] && second="--lockbench $T"
  "$R" record --wait-quiet 0 -n 2 -o "$D/rec" --lockbench "$D/lb" $second 2>"$D/err"; s=$?
  [ $s = 2 ] || fail "$where swapped: status $s"
  [ -z "$(ls -A "$D/elsewhere")" ] || fail "$where swapped: written through the link: $(ls "$D/elsewhere")"
  grep -q "moved or replaced" "$D/err" || fail "$where swapped: no word of it"
done
mkdir "$D/empty"; ln -s "$D/empty" "$D/lk"
"$R" record --wait-quiet 0 -n 1 -o "$D/lk" --lockbench "$T" 2>"$D/err"; s=$?
[ $s = 2 ] || fail "-o naming a link: status $s"
[ -z "$(ls -A "$D/empty")" ] || fail "-o naming a link: followed"
)SH"},
    {"EmptyPathEntryNeverRunsTheCurrentDirectorysGnuplot", R"SH(
mkdir "$D/w"; fake w/gnuplot "touch \"$D/ran\""
(cd "$D/w" && PATH=":$PATH" "$R" chart "$G" -o c.svg >/dev/null 2>"$D/err")
[ ! -e "$D/ran" ] || fail "./gnuplot was run"
)SH"},
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines __SANITIZE_ADDRESS__ or __SANITIZE_THREAD__ under -fsanitize. The value reaches the
// script as SANITIZED, and memory_limit then prints ":" instead of "ulimit -v N". The limits of
// 300000 and 200000 KiB that cases such as HugeMachineFileIsRefusedUnread set would otherwise kill
// the sanitized tool before it read anything.
constexpr const char* Sanitized = "yes";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports its sanitizers through __has_feature rather than GCC's macros. The check sits in
// its own nested #if because using __has_feature in a condition on a compiler that lacks it is a
// preprocessing error.
constexpr const char* Sanitized = "yes";
#else
// Clang without address or thread sanitizer: the empty string makes the test [ -n "$SANITIZED" ]
// fail, so the memory limits apply.
constexpr const char* Sanitized = "";
#endif
#else
// A compiler with neither the GCC macros nor __has_feature is taken as unsanitized, and the memory
// limits apply.
constexpr const char* Sanitized = "";
#endif

// Holds no state of its own. TestWithParam only supplies GetParam, which hands each test its
// HostileCase.
class Hostile : public testing::TestWithParam<HostileCase> {};

// Makes a scratch directory, runs Helpers plus the case's script under /bin/sh -c with the tool
// and fixtures in its environment, and removes the directory. It then turns status 77 into a skip
// and requires 0 otherwise. The directory is removed before any result is judged, so a failing or
// skipped case leaves nothing in /tmp.
TEST_P(Hostile, Holds) {
  // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array, not a
  // pointer to a string literal. The fixed part of the path has no blanks. That matters because
  // cases such as NumericOptionsAreFiniteAndSensible and RunFileReadTwiceIsRefused build command
  // strings holding $D and let the shell split them into words unquoted.
  char Template[] = "/tmp/lockbench-hostile-XXXXXX";
  // On failure mkdtemp returns null and no directory exists. ASSERT_NE ends the test at once, so
  // neither the script nor the rm -rf below runs with a template still ending in XXXXXX.
  ASSERT_NE(mkdtemp(Template), nullptr);
  // Copied only after mkdtemp has filled in the unique name. Before that the array still holds the
  // XXXXXX template.
  const std::string Directory = Template;
  ProgramOptions Options;
  // Helpers comes first so its functions and the made counter are defined before the case body
  // calls them. Both are joined into the single string argument of -c, so the case's own variables
  // such as r and s stay in the same shell as the helpers that read them.
  Options.Arguments = {"-c", std::string(Helpers) + GetParam().Script};
  // Another build can be put to the same cases.
  const char* const Tool = std::getenv("LOCKBENCH_REPORT_UNDER_TEST");
  // R is the tool under test, taken from LOCKBENCH_REPORT_UNDER_TEST when that is set, and from
  // the build's own program otherwise. T, G and A are joined to their prefixes at compile time, so
  // those build macros must be string literals. A names the after-gate recording;
  // ChartCutShortByAFullDiskNeverReplacesAWholeOne reaches its sibling through $A/../before-gate.
  // D is the fresh scratch directory.
  Options.ExtraEnvironment = {std::string("R=") + (Tool ? Tool : LOCKBENCH_REPORT_PROGRAM),
                              "T=" LOCKBENCH_TINY_PROGRAM,
                              "G=" LOCKBENCH_SOURCE_DIRECTORY "/docs/run-2vcpu-xeon.txt",
                              "A=" LOCKBENCH_SOURCE_DIRECTORY "/docs/recordings/after-gate",
                              "D=" + Directory,
                              std::string("SANITIZED=") + Sanitized};
  // The case's pass or fail comes only from the shell's exit status. fail prints its message,
  // followed by the saved standard error of the tool, on standard output, so Result.Stdout carries
  // the explanation.
  const ProgramResult Result = RunProgram("/bin/sh", Options);
  // Runs whatever the outcome. The path is single-quoted and holds no quote of its own.
  // ChartCutShortByAFullDiskNeverReplacesAWholeOne unmounts its tmpfs in an EXIT trap before the
  // shell ends, so no mount is left under the directory when it is removed here.
  std::system(("rm -rf '" + Directory + "'").c_str());
  // 77 is the skip status the cases use through skip(), which prints the reason on standard
  // output. That reason becomes the message of the Google Test skip, such as gnuplot not being
  // installed or root being needed for the tmpfs.
  if (Result.ExitStatus == 77)
    GTEST_SKIP() << Result.Stdout;
  // Any status other than 0 or 77 fails the case, for example 1 from fail or 127 from a command
  // the shell could not find. Standard output holds fail's message and standard error anything the
  // shell printed itself.
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Stdout << Result.Stderr;
}

// Makes one test for each entry of Cases under the prefix Report. A case then shows as
// Report/Hostile.Holds/ followed by its name, and can be chosen on its own with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Report, Hostile, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<HostileCase>& Info) {
                           // Uses the case's Name as the parameter name in place of Google Test's
                           // default numeric index, so a failure names the behaviour that broke.
                           return std::string(Info.param.Name);
                         });

} // namespace
