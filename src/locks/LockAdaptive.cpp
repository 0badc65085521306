// glibc's adaptive mutex (PTHREAD_MUTEX_ADAPTIVE_NP): a taken lock is first
// tried again a bounded number of times, which glibc tunes from how long
// earlier waits spun (it does not look at whether the holder is running),
// then slept on like the ordinary mutex. lockbench-adaptive.
#include "locks/PosixMutex.h"

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  InitialiseMutex(Lock, PTHREAD_MUTEX_ADAPTIVE_NP);
}

void DestroyLock(PlatformLock* Lock) {
  DestroyMutex(Lock);
}

void AcquireLock(PlatformLock* Lock) {
  AcquireMutex(Lock);
}

void ReleaseLock(PlatformLock* Lock) {
  ReleaseMutex(Lock);
}
