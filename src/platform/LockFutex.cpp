// A three-state futex lock (Drepper, "Futexes Are Tricky", 2011), the design
// glibc's mutex refines: 0 free, 1 held, 2 held with waiters. Taking a free
// lock is one compare-exchange; a waiter marks the lock 2 and sleeps in the
// kernel (FUTEX_WAIT, private) until a release that finds 2 wakes one
// (FUTEX_WAKE). No spinning. Linux only. lockbench-futex.
#include "Platform.h"

#include "platform/EndRun.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

struct alignas(64) PlatformLock {
  std::atomic<int> State;
};

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the kernel waits on a plain int");

PlatformLock BufferLock;

namespace {

constexpr int Free = 0, Held = 1, Contended = 2;

long Futex(std::atomic<int>* Word, int Operation, int Value) {
  return syscall(SYS_futex, reinterpret_cast<int*>(Word), Operation | FUTEX_PRIVATE_FLAG, Value,
                 nullptr, nullptr, 0);
}

} // namespace

void InitialiseLock(PlatformLock* Lock) {
  Lock->State.store(Free, std::memory_order_relaxed);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  int Seen = Free;
  if (Lock->State.compare_exchange_strong(Seen, Held, std::memory_order_acquire,
                                          std::memory_order_relaxed))
    return;
  // Taken: from now on the lock says it has a waiter, so that its release
  // wakes one, and this thread sleeps until it gets it.
  if (Seen != Contended)
    Seen = Lock->State.exchange(Contended, std::memory_order_acquire);
  while (Seen != Free) {
    // EAGAIN: the state changed before the kernel looked; EINTR: a signal.
    if (Futex(&Lock->State, FUTEX_WAIT, Contended) != 0 && errno != EAGAIN && errno != EINTR)
      EndRunOnSystemError("futex(FUTEX_WAIT)", errno);
    Seen = Lock->State.exchange(Contended, std::memory_order_acquire);
  }
}

void ReleaseLock(PlatformLock* Lock) {
  if (Lock->State.exchange(Free, std::memory_order_release) == Contended &&
      Futex(&Lock->State, FUTEX_WAKE, 1) < 0)
    EndRunOnSystemError("futex(FUTEX_WAKE)", errno);
}
