#!/usr/bin/env bash
# Checks a cross-built lockbench executable: the PE kind the build promises,
# the Win32 calls the benchmark is defined by, and no DLL that a bare Windows
# installation lacks (the MinGW runtimes must be linked in statically).
# Usage: CheckImports.sh OBJDUMP EXE FORMAT LOCK
#   FORMAT: pei-i386 or pei-x86-64; LOCK: default, spincount, srwlock, ticket, ttas or
#   waitaddress
set -euo pipefail
objdump=$1 exe=$2 format=$3 lock=$4
fail() { echo "$exe: $*" >&2; exit 1; }

headers=$("$objdump" -p "$exe")
grep -q "file format $format" <<<"$headers" || fail "not $format"
grep -q "(Windows CUI)" <<<"$headers" || fail "not a console program"

dlls=$(grep -oP 'DLL Name: \K\S+' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort -u)
for dll in $dlls; do
  case $dll in
    kernel32.dll | winmm.dll | msvcrt.dll) ;;
    # WaitOnAddress's API set, which every Windows since 8 resolves to its own
    # kernelbase.dll: the waitaddress lock's, and only its.
    api-ms-win-core-synch-l1-2-0.dll) [ "$lock" = waitaddress ] || fail "imports $dll" ;;
    *) fail "imports $dll, which a bare Windows installation does not have" ;;
  esac
done

imports() { grep -qP "^\s+[0-9a-f]+\s+[0-9]+\s+$1$" <<<"$headers"; }

# Every build: the threads, the wait, the yield and the clock, and no tuning of
# scheduling or of the clock's resolution.
required=(CreateThread WaitForMultipleObjects CloseHandle Sleep timeGetTime TerminateProcess)
forbidden=(timeBeginPeriod SetThreadPriority SetThreadAffinityMask)
# The lock: the calls that make it, and none of another lock's. (The C and C++
# runtimes import the plain critical-section calls for themselves, so those
# cannot be told apart by imports and are never forbidden.)
critical=(InitializeCriticalSection EnterCriticalSection LeaveCriticalSection DeleteCriticalSection)
slim=(InitializeSRWLock AcquireSRWLockExclusive ReleaseSRWLockExclusive)
tuning=(InitializeCriticalSectionAndSpinCount InitializeCriticalSectionEx SetCriticalSectionSpinCount)
case $lock in
  default) required+=("${critical[@]}"); forbidden+=("${tuning[@]}" "${slim[@]}") ;;
  spincount) required+=(InitializeCriticalSectionAndSpinCount EnterCriticalSection LeaveCriticalSection
    DeleteCriticalSection); forbidden+=("${slim[@]}") ;;
  srwlock) required+=("${slim[@]}"); forbidden+=("${tuning[@]}") ;;
  ticket | ttas) forbidden+=("${tuning[@]}" "${slim[@]}" WaitOnAddress) ;;
  waitaddress) required+=(WaitOnAddress WakeByAddressSingle); forbidden+=("${tuning[@]}" "${slim[@]}") ;;
  *) fail "unknown lock $lock" ;;
esac
for function in "${required[@]}"; do
  imports "$function" || fail "does not import $function"
done
for function in "${forbidden[@]}"; do
  ! imports "$function" || fail "imports $function"
done
echo "$exe: $format console program, $lock lock; imports: $(tr '\n' ' ' <<<"$dlls")"
