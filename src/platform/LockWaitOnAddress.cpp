// A three-state lock that waits with WaitOnAddress (Windows 8 and later), as
// the futex lock does on Linux: 0 free, 1 held, 2 held with waiters. Taking a
// free lock is one compare-exchange; a waiter marks the lock 2 and waits on
// its address until a release that finds 2 wakes one (WakeByAddressSingle).
// No spinning. lockbench-waitaddress.
#include "Platform.h"

#include "platform/EndRun.h"
#include "platform/SystemErrorText.h"

#include <atomic>

struct alignas(64) PlatformLock {
  std::atomic<LONG> State;
};

static_assert(sizeof(std::atomic<LONG>) == sizeof(LONG), "the system waits on a plain LONG");

PlatformLock BufferLock;

namespace {

constexpr LONG Free = 0, Held = 1, Contended = 2;

void WaitWhileContended(PlatformLock* Lock) {
  LONG Expected = Contended;
  // Returns at once when the state is no longer Contended; may also wake
  // spuriously: the caller looks again either way.
  if (!WaitOnAddress(reinterpret_cast<volatile VOID*>(&Lock->State), &Expected, sizeof Expected,
                     INFINITE)) {
    char Reason[320];
    SystemErrorText(GetLastError(), Reason, sizeof Reason);
    EndRunOnPlatformFailure("WaitOnAddress", Reason);
  }
}

} // namespace

void InitialiseLock(PlatformLock* Lock) {
  Lock->State.store(Free, std::memory_order_relaxed);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  LONG Seen = Free;
  if (Lock->State.compare_exchange_strong(Seen, Held, std::memory_order_acquire,
                                          std::memory_order_relaxed))
    return;
  if (Seen != Contended)
    Seen = Lock->State.exchange(Contended, std::memory_order_acquire);
  while (Seen != Free) {
    WaitWhileContended(Lock);
    Seen = Lock->State.exchange(Contended, std::memory_order_acquire);
  }
}

void ReleaseLock(PlatformLock* Lock) {
  // WakeByAddressSingle cannot fail.
  if (Lock->State.exchange(Free, std::memory_order_release) == Contended)
    WakeByAddressSingle(reinterpret_cast<PVOID>(&Lock->State));
}
