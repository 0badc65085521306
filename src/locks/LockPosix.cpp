// The platform's ordinary lock, as lockbench measures it: a POSIX mutex with
// default attributes (on glibc a futex-based lock that sleeps in the kernel
// when taken, without spinning first).
#include "platform/Platform.h"

#include "platform/EndRun.h"

struct alignas(64) PlatformLock {
  pthread_mutex_t Mutex;
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_init(&Lock->Mutex, nullptr))
    EndRunOnSystemError("pthread_mutex_init", Error);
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
