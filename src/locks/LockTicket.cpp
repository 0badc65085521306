// A ticket lock, from the C++ standard library's atomics: each waiter draws a
// number and waits until it is served, so the lock is handed over in arrival
// order (fair). A waiter spins with the processor's pause hint and yields its
// time slice after a bounded spin: with more workers than processors, the
// next in line may not be running. lockbench-ticket.
#include "locks/SpinWait.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>

struct alignas(64) PlatformLock {
  std::atomic<std::uint32_t> Next;
  std::atomic<std::uint32_t> Serving;
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  Lock->Next.store(0, std::memory_order_relaxed);
  Lock->Serving.store(0, std::memory_order_relaxed);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  const std::uint32_t Ticket = Lock->Next.fetch_add(1, std::memory_order_relaxed);
  SpinUntil([&] { return Lock->Serving.load(std::memory_order_acquire) == Ticket; });
}

void ReleaseLock(PlatformLock* Lock) {
  // Only the holder writes Serving.
  Lock->Serving.store(Lock->Serving.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
