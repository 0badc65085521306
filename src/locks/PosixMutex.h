// The body of the POSIX mutex locks, which differ only in the mutex's kind:
// every call checked, a failure ending the run.
#pragma once

#include "platform/EndRun.h"
#include "platform/Platform.h"

#include <pthread.h>

struct alignas(64) PlatformLock {
  pthread_mutex_t Mutex;
};

// The default kind, made without an attribute object at all.
constexpr int DefaultMutex = -1;

inline void InitialiseMutex(PlatformLock* Lock, int Kind) {
  if (Kind == DefaultMutex) {
    if (const int Error = pthread_mutex_init(&Lock->Mutex, nullptr))
      EndRunOnSystemError("pthread_mutex_init", Error);
    return;
  }
  pthread_mutexattr_t Attributes;
  if (const int Error = pthread_mutexattr_init(&Attributes))
    EndRunOnSystemError("pthread_mutexattr_init", Error);
  if (const int Error = pthread_mutexattr_settype(&Attributes, Kind))
    EndRunOnSystemError("pthread_mutexattr_settype", Error);
  if (const int Error = pthread_mutex_init(&Lock->Mutex, &Attributes))
    EndRunOnSystemError("pthread_mutex_init", Error);
  if (const int Error = pthread_mutexattr_destroy(&Attributes))
    EndRunOnSystemError("pthread_mutexattr_destroy", Error);
}

inline void DestroyMutex(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_destroy(&Lock->Mutex))
    EndRunOnSystemError("pthread_mutex_destroy", Error);
}

inline void AcquireMutex(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_lock(&Lock->Mutex))
    EndRunOnSystemError("pthread_mutex_lock", Error);
}

inline void ReleaseMutex(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_unlock(&Lock->Mutex))
    EndRunOnSystemError("pthread_mutex_unlock", Error);
}
