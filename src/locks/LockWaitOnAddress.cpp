// The three-state lock (ThreeStateLock.h) sleeping with WaitOnAddress and
// woken with WakeByAddressSingle (Windows 8 and later), as the futex lock does
// on Linux. No spinning. lockbench-waitaddress.
#include "locks/ThreeStateLock.h"
#include "platform/Platform.h"

#include "platform/EndRun.h"
#include "platform/SystemErrorText.h"

#include <atomic>

struct alignas(64) PlatformLock {
  std::atomic<LONG> State;
};

static_assert(sizeof(std::atomic<LONG>) == sizeof(LONG), "the system waits on a plain LONG");

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  Lock->State.store(ThreeState::Free, std::memory_order_relaxed);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  ThreeState::Acquire(&Lock->State, [Lock] {
    LONG Contended = ThreeState::Contended;
    if (!WaitOnAddress(reinterpret_cast<volatile VOID*>(&Lock->State), &Contended, sizeof Contended,
                       INFINITE)) {
      char Reason[320];
      SystemErrorText(GetLastError(), Reason, sizeof Reason);
      EndRunOnPlatformFailure("WaitOnAddress", Reason);
    }
  });
}

void ReleaseLock(PlatformLock* Lock) {
  // WakeByAddressSingle cannot fail.
  ThreeState::Release(&Lock->State,
                      [Lock] { WakeByAddressSingle(reinterpret_cast<PVOID>(&Lock->State)); });
}
