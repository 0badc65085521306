// A POSIX spin lock: a taken lock is spun on until it is free, never slept
// on, so a waiter burns its whole time slice while the holder is descheduled.
// lockbench-spin.
#include "platform/Platform.h"

#include "platform/EndRun.h"

struct alignas(64) PlatformLock {
  pthread_spinlock_t Spin;
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_init(&Lock->Spin, PTHREAD_PROCESS_PRIVATE))
    EndRunOnSystemError("pthread_spin_init", Error);
}

void DestroyLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_destroy(&Lock->Spin))
    EndRunOnSystemError("pthread_spin_destroy", Error);
}

void AcquireLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_lock(&Lock->Spin))
    EndRunOnSystemError("pthread_spin_lock", Error);
}

void ReleaseLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_unlock(&Lock->Spin))
    EndRunOnSystemError("pthread_spin_unlock", Error);
}
