// A slim reader/writer lock, taken exclusively: one pointer-sized word,
// spun on briefly when taken, then waited on in the kernel; no fairness.
// lockbench-srwlock.
#include "platform/Platform.h"

struct alignas(64) PlatformLock {
  SRWLOCK Slim;
};

PlatformLock BufferLock;

// The slim lock's calls cannot fail and need no destruction.
void InitialiseLock(PlatformLock* Lock) {
  InitializeSRWLock(&Lock->Slim);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  AcquireSRWLockExclusive(&Lock->Slim);
}

void ReleaseLock(PlatformLock* Lock) {
  ReleaseSRWLockExclusive(&Lock->Slim);
}
