#!/usr/bin/env bash
# cmake --install into a scratch prefix: the programs run from there, the
# manual pages are where man looks, and everything carries one version. The
# man checks need man-db's man (a minimal system may have none, or a stub).
# Usage: CheckInstall.sh CMAKE BUILD_DIR VERSION [SANITIZER]
set -euo pipefail
cmake=$1 build=$2 version=$3 sanitizer=${4:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for file in bin/lockbench bin/lockbench-trial bin/lockbench-report share/man/man1/lockbench.1 \
  share/man/man1/lockbench-report.1 share/doc/lockbench/README.md share/doc/lockbench/LICENSE; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -x "$prefix/bin/lockbench" ] || { echo "bin/lockbench is not executable"; exit 1; }
# record finds its finish-time observer where it was installed, beside nothing of the
# build (a run of the trial program: seconds, but minutes under a sanitizer).
if [ -z "$sanitizer" ]; then
  "$prefix/bin/lockbench-report" record --wait-quiet 0 --finish-times -n 1 -o "$prefix/rec" \
    --lockbench "$prefix/bin/lockbench-trial" 2>/dev/null
  sed -n 2p "$prefix/rec/run-1.finish" | grep -q '^report sha256 ' ||
    { echo "installed record observed no finish times: $(cat "$prefix/rec/run-1.finish")"; exit 1; }
fi

reported=$("$prefix/bin/lockbench-report" --version)
[ "$reported" = "lockbench-report $version" ] || { echo "--version says: $reported"; exit 1; }
for page in lockbench lockbench-report; do
  grep -qx "\.Os lockbench $version" "$prefix/share/man/man1/$page.1" ||
    { echo "$page.1 does not carry version $version"; exit 1; }
  if man --version 2>/dev/null | grep -q "^man [0-9]"; then
    found=$(MANPATH="$prefix/share/man" man -w "$page")
    [ "$found" = "$prefix/share/man/man1/$page.1" ] || { echo "man -w $page: $found"; exit 1; }
  fi
done
# A lock variant's name opens lockbench's page.
if man --version 2>/dev/null | grep -q "^man [0-9]"; then
  MANPATH="$prefix/share/man" MANWIDTH=80 man lockbench-ticket 2>&1 | grep 'lock contention benchmark' >/dev/null ||
    { echo "man lockbench-ticket does not show lockbench's page"; exit 1; }
fi
echo "installed and found: $version"
