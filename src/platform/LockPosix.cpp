// The platform's ordinary lock, as lockbench measures it: a POSIX mutex with
// default attributes (on glibc a futex-based lock that sleeps in the kernel
// when taken, without spinning first).
#include "Platform.h"

#include "common/EndRun.h"

#include <cstring>

struct PlatformLock {
  pthread_mutex_t Mutex;
};

PlatformLock BufferLock;

namespace {

[[noreturn]] void Failed(const char* Operation, int Error) {
  EndRunOnPlatformFailure(Operation, std::strerror(Error));
}

} // namespace

void InitialiseLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_init(&Lock->Mutex, nullptr))
    Failed("pthread_mutex_init", Error);
}

void DestroyLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_destroy(&Lock->Mutex))
    Failed("pthread_mutex_destroy", Error);
}

void AcquireLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_lock(&Lock->Mutex))
    Failed("pthread_mutex_lock", Error);
}

void ReleaseLock(PlatformLock* Lock) {
  if (const int Error = pthread_mutex_unlock(&Lock->Mutex))
    Failed("pthread_mutex_unlock", Error);
}
