// The platform's ordinary lock, as lockbench measures it: a critical section
// with default settings (no spin count: a taken lock is waited on in the
// kernel at once).
#include "locks/CriticalSection.h"

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  InitialiseSection(Lock, 0);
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
