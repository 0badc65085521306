// A test-and-test-and-set lock, from the C++ standard library's atomics: a
// waiter reads the lock until it looks free (so the cache line stays shared
// while it waits), then tries to take it with one atomic exchange. Whoever
// tries first after a release wins: no fairness. It spins with the
// processor's pause hint and yields its time slice after a bounded spin, so
// that 8 workers on 2 processors still progress. lockbench-ttas.
#include "locks/SpinWait.h"
#include "platform/Platform.h"

#include <atomic>

struct alignas(64) PlatformLock {
  std::atomic<bool> Held;
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  Lock->Held.store(false, std::memory_order_relaxed);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  while (Lock->Held.exchange(true, std::memory_order_acquire))
    SpinUntil([Lock] { return !Lock->Held.load(std::memory_order_relaxed); });
}

void ReleaseLock(PlatformLock* Lock) {
  Lock->Held.store(false, std::memory_order_release);
}
