#!/usr/bin/env bash
# The output samples in README.md and docs/*.md are what the tool prints: a
# fenced block whose first line is "$ ./build/lockbench-report ..." (on
# committed inputs) must go on with exactly that command's output. With
# --update, each such block is rewritten with the output of the build named,
# for when the output changes on purpose. Run from the project's root.
# Usage: CheckSamples.sh TOOL [--update]
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
update=${2:-}
status=0

for file in README.md docs/*.md; do
  result=$(mktemp)
  # Every sample block is run again; its old lines are compared with the new
  # output (check) or replaced by it (update).
  awk -v tool="$tool" -v file="$file" -v update="$update" -v result="$result" '
    function run(command,    line, count) {
      sub(/^\$ \.\/build\/lockbench-report/, "", command)
      count = 0
      while ((("\"" tool "\"" command " 2>&1") | getline line) > 0)
        fresh[++count] = line
      close("\"" tool "\"" command " 2>&1")
      return count
    }
    sample == 0 && previous == "```" && /^\$ \.\/build\/lockbench-report / {
      sample = 1; start = NR; lines = run($0); old = 0; print; previous = $0; next
    }
    sample == 1 && /^```$/ {
      differs = old != lines
      for (i = 1; i <= old && !differs; i++) differs = stale[i] != fresh[i]
      if (differs) print file ":" start ": the sample is not what the tool prints" > result
      if (update == "--update") for (i = 1; i <= lines; i++) print fresh[i]
      else for (i = 1; i <= old; i++) print stale[i]
      sample = 0; print; previous = $0; next
    }
    sample == 1 { stale[++old] = $0; next }
    { print; previous = $0 }
  ' "$file" >"$file.samples"
  if [ -s "$result" ]; then
    cat "$result"
    if [ "$update" = --update ]; then
      mv "$file.samples" "$file"
    else
      status=1
    fi
  fi
  rm -f "$result" "$file.samples"
done
exit $status
