#!/usr/bin/env bash
# Checks that an x86 build's pass loop adds four counters at a time (SSE2
# paddd on xmm registers; Clang subtracts all-ones with psubd instead), so that
# every x86 build measures the same work.
# Usage: CheckVectorised.sh OBJDUMP EXE
set -euo pipefail
objdump=$1 exe=$2

# The loop lives in IncrementCounters, or in WorkerThread where it is inlined.
bodies=$("$objdump" -d -C --no-show-raw-insn "$exe" |
  awk '/^[0-9a-f]+ <.*(IncrementCounters|WorkerThread)\(/ { inside = 1; print; next }
       /^[0-9a-f]+ </ { inside = 0 }
       inside')
[ -n "$bodies" ] || { echo "$exe: no IncrementCounters or WorkerThread symbol found" >&2; exit 1; }
vector='(paddd|psubd)[[:space:]]+.*%xmm'
if ! grep -qE "$vector" <<<"$bodies"; then
  echo "$exe: the pass loop is not vectorised (no paddd or psubd on xmm registers)" >&2
  exit 1
fi
echo "$exe: pass loop vectorised ($(grep -cE "$vector" <<<"$bodies") paddd or psubd on xmm)"
