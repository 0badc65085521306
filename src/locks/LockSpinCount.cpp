// A critical section with a spin count: a taken lock is spun on up to 4000
// times, on a machine with more than one processor, before the waiter sleeps
// in the kernel. 4000 is the count Windows' own heap gives its critical
// section, the usual reference for a lock held briefly. lockbench-spincount.
#include "platform/Platform.h"

#include "platform/EndRun.h"

#include <cstdio>

struct alignas(64) PlatformLock {
  CRITICAL_SECTION Section;
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  if (!InitializeCriticalSectionAndSpinCount(&Lock->Section, 4000)) {
    char Reason[32];
    std::snprintf(Reason, sizeof Reason, "error %lu", static_cast<unsigned long>(GetLastError()));
    EndRunOnPlatformFailure("InitializeCriticalSectionAndSpinCount", Reason);
  }
}

void DestroyLock(PlatformLock* Lock) {
  DeleteCriticalSection(&Lock->Section);
}

void AcquireLock(PlatformLock* Lock) {
  EnterCriticalSection(&Lock->Section);
}

void ReleaseLock(PlatformLock* Lock) {
  LeaveCriticalSection(&Lock->Section);
}
