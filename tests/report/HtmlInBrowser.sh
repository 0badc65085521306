#!/usr/bin/env bash
# lockbench-report's pages in a real browser: headless Chromium loads each
# page (a recording's summary, a comparison, a single report) and dumps the
# DOM it built; every table and the chart must be there, as many cells as
# the page holds, and nothing the page had to fetch or run.
# Usage: HtmlInBrowser.sh CHROMIUM TOOL SOURCE_DIRECTORY
set -euo pipefail
chromium=$1 tool=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
count() { { grep -o "$1" "$2" || true; } | wc -l; }

check() { # NAME TABLES ARGUMENTS...
  local name=$1 tables=$2
  shift 2
  "$tool" html -o "$work/$name.html" "$@"
  timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --dump-dom "file://$work/$name.html" >"$work/$name.dom" 2>"$work/$name.err" ||
    fail "$name: chromium failed: $(tail -3 "$work/$name.err")"
  [ "$(count '<table' "$work/$name.dom")" -eq "$tables" ] ||
    fail "$name: $(count '<table' "$work/$name.dom") tables rendered, $tables expected"
  [ "$(count '<td' "$work/$name.dom")" -eq "$(count '<td' "$work/$name.html")" ] ||
    fail "$name: the browser kept $(count '<td' "$work/$name.dom") of $(count '<td' "$work/$name.html") cells"
  grep -q '<svg' "$work/$name.dom" || fail "$name: no chart rendered"
  ! grep -q 'No chart:' "$work/$name.dom" || fail "$name: the page has no chart"
  grep -q '<h1>lockbench: ' "$work/$name.dom" || fail "$name: no heading"
  echo "ok: $name: $tables tables, $(count '<td' "$work/$name.dom") cells, a chart"
}

check recording 3 "$source/docs/recordings/after-gate"
check comparison 3 --compare "$source/docs/recordings/gate-alternated"
# The comparison's heat map: nothing decided at 5 runs a side, so none of its
# 72 cells and 8 worker counts has its ratio's colour; each is pale, its
# ratio still written.
shaded=$(count '<td[^>]*style="background: hsl(' "$work/comparison.dom")
[ "$shaded" -eq 0 ] || fail "comparison: $shaded undecided cells coloured"
pale=$(count '<td class="undecided">[0-9.]*\( ?\)\{0,1\}</td>' "$work/comparison.dom")
[ "$pale" -eq 72 ] || fail "comparison: $pale of 72 undecided cells drawn pale with their ratio"
echo "ok: comparison: no undecided cell coloured, 72 drawn pale with their ratio"
# With verdicts (the mutex against the MCS lock: two cells and the worker
# counts 7 and 8 slower): the title names both programs, the answer comes
# before the chart, and only the judged cells and worker counts are shaded,
# each saying its verdict in words, colour never the only signal.
check verdicts 3 --compare "$source/docs/recordings/mutex-adaptive-mcs/1-lockbench" \
  "$source/docs/recordings/mutex-adaptive-mcs/3-lockbench-mcs"
grep -q '<h1>lockbench: lockbench-mcs / lockbench</h1>' "$work/verdicts.dom" ||
  fail "verdicts: the title does not name both programs"
answer=$(grep -n '<p class="answer">lockbench-mcs took longer than lockbench: ' "$work/verdicts.dom" | cut -d: -f1)
chart=$(grep -n '<svg' "$work/verdicts.dom" | head -1 | cut -d: -f1)
[ -n "$answer" ] && [ "$answer" -lt "$chart" ] || fail "verdicts: the answer is not above the chart"
judged=$(count '<td class="slower" style="background: hsl([^"]*)">[0-9.]* slower</td>' "$work/verdicts.dom")
[ "$judged" -eq 2 ] || fail "verdicts: $judged of 2 judged cells shaded and marked"
workers=$(count '<td class="slower" style="background: hsl([^"]*)">[0-9.]* <span class="interval">\[[0-9.]*, [0-9.]*\]</span> slower</td>' "$work/verdicts.dom")
[ "$workers" -eq 2 ] || fail "verdicts: $workers of 2 judged worker counts shaded and marked"
shaded=$(count '<td[^>]*style="background: hsl(' "$work/verdicts.dom")
[ "$shaded" -eq 4 ] || fail "verdicts: $shaded shaded, only the 4 decided ones should be"
echo "ok: verdicts: the title names both, the answer above the chart, only the 2 judged cells and 2 worker counts shaded"
check report 1 "$source/docs/run-2vcpu-xeon.txt"
