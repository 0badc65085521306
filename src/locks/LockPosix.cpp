// The platform's ordinary lock, as lockbench measures it: a POSIX mutex with
// default attributes (on glibc a futex-based lock that sleeps in the kernel
// when taken, without spinning first).
#include "locks/PosixMutex.h"

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  InitialiseMutex(Lock, DefaultMutex);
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
