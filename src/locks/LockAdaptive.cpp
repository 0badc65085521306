// glibc's adaptive mutex (PTHREAD_MUTEX_ADAPTIVE_NP): a taken lock is first
// tried again a bounded number of times, which glibc tunes from how long
// earlier waits spun (it does not look at whether the holder is running),
// then slept on like the ordinary mutex. lockbench-adaptive.
#include "platform/Platform.h"

#include "platform/EndRun.h"

struct alignas(64) PlatformLock {
  pthread_mutex_t Mutex;
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  pthread_mutexattr_t Attributes;
  if (const int Error = pthread_mutexattr_init(&Attributes))
    EndRunOnSystemError("pthread_mutexattr_init", Error);
  if (const int Error = pthread_mutexattr_settype(&Attributes, PTHREAD_MUTEX_ADAPTIVE_NP))
    EndRunOnSystemError("pthread_mutexattr_settype", Error);
  if (const int Error = pthread_mutex_init(&Lock->Mutex, &Attributes))
    EndRunOnSystemError("pthread_mutex_init", Error);
  if (const int Error = pthread_mutexattr_destroy(&Attributes))
    EndRunOnSystemError("pthread_mutexattr_destroy", Error);
}

void DestroyLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_destroy(&Lock->Mutex))
    EndRunOnSystemError("pthread_mutex_destroy", Error);
}

void AcquireLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_lock(&Lock->Mutex))
    EndRunOnSystemError("pthread_mutex_lock", Error);
}

void ReleaseLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_unlock(&Lock->Mutex))
    EndRunOnSystemError("pthread_mutex_unlock", Error);
}
