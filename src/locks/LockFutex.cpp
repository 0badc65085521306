// The three-state lock (ThreeStateLock.h) sleeping on a futex: FUTEX_WAIT and
// FUTEX_WAKE, process-private; the design glibc's mutex refines. No spinning.
// Linux only. lockbench-futex.
#include "locks/ThreeStateLock.h"
#include "platform/Platform.h"

#include "platform/EndRun.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

struct alignas(64) PlatformLock {
  std::atomic<int> State;
};

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the kernel waits on a plain int");

PlatformLock BufferLock;

namespace {

long Futex(std::atomic<int>* Word, int Operation, int Value) {
  return syscall(SYS_futex, reinterpret_cast<int*>(Word), Operation | FUTEX_PRIVATE_FLAG, Value,
                 nullptr, nullptr, 0);
}

} // namespace

void InitialiseLock(PlatformLock* Lock) {
  Lock->State.store(ThreeState::Free, std::memory_order_relaxed);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  ThreeState::Acquire(&Lock->State, [Lock] {
    // EAGAIN: the state changed before the kernel looked; EINTR: a signal.
    if (Futex(&Lock->State, FUTEX_WAIT, ThreeState::Contended) != 0 && errno != EAGAIN &&
        errno != EINTR)
      EndRunOnSystemError("futex(FUTEX_WAIT)", errno);
  });
}

void ReleaseLock(PlatformLock* Lock) {
  ThreeState::Release(&Lock->State, [Lock] {
    if (Futex(&Lock->State, FUTEX_WAKE, 1) < 0)
      EndRunOnSystemError("futex(FUTEX_WAKE)", errno);
  });
}
