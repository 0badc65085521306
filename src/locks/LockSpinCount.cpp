// A critical section with a spin count: a taken lock is spun on up to 4000
// times, on a machine with more than one processor, before the waiter sleeps
// in the kernel. 4000 is the count Windows' own heap gives its critical
// section, the usual reference for a lock held briefly. lockbench-spincount.
#include "locks/CriticalSection.h"

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  InitialiseSection(Lock, 4000);
}

void DestroyLock(PlatformLock* Lock) {
  DestroySection(Lock);
}

void AcquireLock(PlatformLock* Lock) {
  AcquireSection(Lock);
}

void ReleaseLock(PlatformLock* Lock) {
  ReleaseSection(Lock);
}
