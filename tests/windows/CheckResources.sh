#!/usr/bin/env bash
# Checks a cross-built release executable: no debug data, a version resource
# with the project's version, and a manifest that runs it as the invoker.
# Usage: CheckResources.sh OBJDUMP EXE VERSION
set -euo pipefail
objdump=$1 exe=$2 version=$3
fail() { echo "$exe: $*" >&2; exit 1; }

sections=$("$objdump" -h "$exe")
! grep -q '\.debug_' <<<"$sections" || fail "carries debug sections"
grep -q '\.rsrc' <<<"$sections" || fail "has no resources"
# Version strings are UTF-16LE inside the resource.
wide=$(strings -e l "$exe")
for expected in FileVersion ProductName "$version" "$(basename "$exe")"; do
  grep -qF "$expected" <<<"$wide" || fail "version resource lacks $expected"
done
narrow=$(strings "$exe")
grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$narrow" || fail "no asInvoker manifest"
grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' <<<"$narrow" || fail "manifest does not name Windows 10"
echo "$exe: $(stat -c %s "$exe") bytes, no debug data, version $version, manifest asInvoker"
