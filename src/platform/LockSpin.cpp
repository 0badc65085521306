// A POSIX spin lock: a taken lock is spun on until it is free, never slept
// on, so a waiter burns its whole time slice while the holder is descheduled.
// lockbench-spin.
#include "Platform.h"

#include "common/EndRun.h"

#include <cstring>

struct PlatformLock {
  pthread_spinlock_t Spin;
};

PlatformLock BufferLock;

namespace {

[[noreturn]] void Failed(const char* Operation, int Error) {
  EndRunOnPlatformFailure(Operation, std::strerror(Error));
}

} // namespace

void InitialiseLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_init(&Lock->Spin, PTHREAD_PROCESS_PRIVATE))
    Failed("pthread_spin_init", Error);
}

void DestroyLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_destroy(&Lock->Spin))
    Failed("pthread_spin_destroy", Error);
}

void AcquireLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_lock(&Lock->Spin))
    Failed("pthread_spin_lock", Error);
}

void ReleaseLock(PlatformLock* Lock) {
  if (const int Error = pthread_spin_unlock(&Lock->Spin))
    Failed("pthread_spin_unlock", Error);
}
