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
count() { grep -o "$1" "$2" | wc -l; }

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
# The comparison's heat map: every one of its 72 cells and 8 worker counts
# rendered with a shade.
shaded=$(count '<td[^>]*style="background: hsl(' "$work/comparison.dom")
[ "$shaded" -eq 80 ] || fail "comparison: $shaded of 80 cells shaded"
echo "ok: comparison: 80 cells shaded"
# With verdicts (the mutex against the MCS lock: two cells and the worker
# counts 7 and 8 slower), each judged cell says it in words and carries its
# class, colour never the only signal.
check verdicts 3 --compare "$source/docs/recordings/mutex-adaptive-mcs/1-lockbench" \
  "$source/docs/recordings/mutex-adaptive-mcs/3-lockbench-mcs"
judged=$(count '<td class="slower" style="background: hsl([^"]*)">[0-9.]* slower</td>' "$work/verdicts.dom")
[ "$judged" -eq 2 ] || fail "verdicts: $judged of 2 judged cells shaded and marked"
workers=$(count '<td class="slower" style="background: hsl([^"]*)">[0-9.]* \[[0-9.]*, [0-9.]*\] slower</td>' "$work/verdicts.dom")
[ "$workers" -eq 2 ] || fail "verdicts: $workers of 2 judged worker counts shaded and marked"
echo "ok: verdicts: 2 judged cells and 2 worker counts shaded and marked"
check report 1 "$source/docs/run-2vcpu-xeon.txt"
