// A deliberately unfair lock, for the finish-time tests: a worker (any thread
// but the driver, which made the lock) that gets it keeps it, released or
// not, until the worker ends. The first worker finishes after its own share
// of the passes, the last after all of them, whatever the machine's timing.
#include "locks/SpinWait.h"
#include "platform/Platform.h"

#include <atomic>

namespace {

std::atomic<int> Threads{0};
thread_local const int Self = ++Threads;
std::atomic<int> Driver{0};

// Gives the lock up for good when its keeper's thread ends.
struct Keeping {
  std::atomic<int>* Keeper = nullptr;
  ~Keeping() {
    if (Keeper != nullptr)
      Keeper->store(0, std::memory_order_release);
  }
};
thread_local Keeping Kept;

} // namespace

struct alignas(64) PlatformLock {
  std::atomic<bool> Held;
  std::atomic<int> Keeper; // the thread it is kept for, or 0
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  Driver.store(Self);
  Lock->Held.store(false);
  Lock->Keeper.store(0);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  SpinUntil([&] {
    const int Keeper = Lock->Keeper.load(std::memory_order_acquire);
    bool Free = false;
    return (Keeper == 0 || Keeper == Self) &&
           Lock->Held.compare_exchange_strong(Free, true, std::memory_order_acquire);
  });
  if (Self != Driver.load(std::memory_order_relaxed) && Kept.Keeper == nullptr) {
    Kept.Keeper = &Lock->Keeper;
    Lock->Keeper.store(Self, std::memory_order_release);
  }
}

void ReleaseLock(PlatformLock* Lock) {
  Lock->Held.store(false, std::memory_order_release);
}
