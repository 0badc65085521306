// The body of the critical-section locks, which differ only in the spin
// count: a taken lock is spun on up to SpinCount times before the waiter
// sleeps in the kernel, 0 meaning at once.
#pragma once

#include "platform/EndRun.h"
#include "platform/Platform.h"

#include <cstdio>

struct alignas(64) PlatformLock {
  CRITICAL_SECTION Section;
};

// Without a spin count the call returns nothing: since Windows Vista it
// cannot fail (initialisation no longer allocates); with one it can.
inline void InitialiseSection(PlatformLock* Lock, DWORD SpinCount) {
  if (SpinCount == 0) {
    InitializeCriticalSection(&Lock->Section);
    return;
  }
  if (!InitializeCriticalSectionAndSpinCount(&Lock->Section, SpinCount)) {
    char Reason[32];
    std::snprintf(Reason, sizeof Reason, "error %lu", static_cast<unsigned long>(GetLastError()));
    EndRunOnPlatformFailure("InitializeCriticalSectionAndSpinCount", Reason);
  }
}

// Deleting, entering and leaving return nothing: entering never times out.
inline void DestroySection(PlatformLock* Lock) {
  DeleteCriticalSection(&Lock->Section);
}

inline void AcquireSection(PlatformLock* Lock) {
  EnterCriticalSection(&Lock->Section);
}

inline void ReleaseSection(PlatformLock* Lock) {
  LeaveCriticalSection(&Lock->Section);
}
