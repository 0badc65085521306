#!/usr/bin/env bash
# summary fed through a pipe, as from a running lockbench: each row must come
# out while the pipe is still open, before the next row is fed; what it
# writes in all must be what the summary of the same bytes read from a file
# says. Nothing is timed: a read waits at most a minute only so that a
# summary that never streams fails instead of hanging.
# Usage: LiveSummary.sh TOOL SOURCE_DIRECTORY
set -euo pipefail
tool=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
report=$source/docs/run-2vcpu-xeon.txt

# Feeds FILE's lines to summary through a pipe; after every row's last line
# (and at the start) the lines the summary should have written by then must
# arrive before anything more is fed. Leaves everything it wrote in OUT.
feed() { # FILE OUT
  local file=$1 out=$2 line written=0 expected
  : >"$out"
  coproc SUMMARY { "$tool" summary; }
  local to=${SUMMARY[1]} from=${SUMMARY[0]} pid=$SUMMARY_PID
  expect() { # the number of lines written so far
    while [ "$written" -lt "$1" ]; do
      IFS= read -r -t 60 line <&"$from" || fail "summary wrote no line $((written + 1)) while its input was open"
      printf '%s\n' "$line" >>"$out"
      written=$((written + 1))
    done
  }
  local rows=0
  while IFS= read -r line; do
    printf '%s\n' "$line" >&"$to"
    # The title and its legend, a blank line and the table's heading come with
    # the first line.
    [ "$written" -eq 0 ] && expect 5
    case $line in NumThread=8*)
      rows=$((rows + 1))
      expect $((5 + rows))
      ;;
    esac
  done <"$file"
  exec {to}>&-
  cat <&"$from" >>"$out"
  wait "$pid" || return $?
}

# A whole run: the same text as from the file.
feed "$report" "$work/live.txt"
"$tool" summary "$report" >"$work/file.txt"
cmp "$work/live.txt" "$work/file.txt" || fail "a whole run: the piped summary differs from the file's"
echo "ok: a whole run, each of its 9 rows shown before the next was fed"

# A run cut off in its fourth row: its three rows live, then the note.
head -n 30 "$report" >"$work/cut.txt"
feed "$work/cut.txt" "$work/live.txt"
"$tool" summary "$work/cut.txt" >"$work/file.txt"
cmp "$work/live.txt" "$work/file.txt" || fail "a cut run: the piped summary differs from the file's"
grep -q 'measurement the report does not hold' "$work/live.txt" || fail "a cut run: no note"
echo "ok: a run cut short"

# A figure too wide for the columns already written: the whole table again
# at the end, so that the final table is the file's.
sed '/^BufferSize=1024$/,/^BufferSize=2048$/ s/^NumThread=8\tElapsed\t[0-9]*/NumThread=8\tElapsed\t12345678/' \
  "$report" >"$work/wide.txt"
feed "$work/wide.txt" "$work/live.txt"
"$tool" summary "$work/wide.txt" >"$work/file.txt"
tail -n "$(wc -l <"$work/file.txt")" "$work/live.txt" | cmp - "$work/file.txt" ||
  fail "a wide figure: the final table is not the file's"
echo "ok: a figure wider than the columns"

# Not a report: no row, the reader's error, exit status 2.
status=0
printf 'BufferSize=256\nsomething else\n' | "$tool" summary >"$work/bad.txt" 2>"$work/bad.err" || status=$?
[ "$status" -eq 2 ] || fail "not a report: exit status $status"
grep -q '<stdin>:2:' "$work/bad.err" || fail "not a report: $(cat "$work/bad.err")"
echo "ok: not a report"

# Two reports piped as one: the first one's table has gone out when the
# second's heading turns the input bad; the last line written says the rows
# above are refused, and the exit status is 2.
status=0
cat "$report" "$report" | "$tool" summary >"$work/two.txt" 2>"$work/two.err" || status=$?
[ "$status" -eq 2 ] || fail "two reports: exit status $status"
grep -q 'NumThread=1\|^ *256 ' "$work/two.txt" || fail "two reports: no rows were streamed"
tail -n 1 "$work/two.txt" | grep -q '^refused: ' || fail "two reports: the table is not marked refused"
# Garbage in the fourth row: the three rows shown, then the mark.
{ head -n 36 "$report"; echo garbage; } | "$tool" summary >"$work/garbage.txt" 2>/dev/null && fail "garbage: exit 0"
tail -n 1 "$work/garbage.txt" | grep -q '^refused: ' || fail "garbage: the table is not marked refused"
echo "ok: input that turns bad after rows were shown is marked refused"
