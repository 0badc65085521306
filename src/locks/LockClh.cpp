// The CLH queue lock (Craig; Landin and Hagersten, 1993-94), from the C++
// standard library's atomics: a waiter swaps its own node in as the tail and
// spins on its predecessor's node, each on a cache line of its own, until the
// predecessor releases; it then keeps that node for its next acquire. Handover
// in arrival order. Waits as the other spin locks do (SpinWait.h).
// lockbench-clh.
#include "locks/SpinWait.h"
#include "platform/Platform.h"

#include "platform/EndRun.h"

#include <atomic>
#include <mutex>

namespace {

struct alignas(64) QueueNode {
  std::atomic<bool> Held; // by its owner, or wanted by it
};

// Nodes move from thread to thread, so none can live in one: they come from
// a fixed pool, enough for every thread a run or a test has at once.
constexpr int PoolSize = 64;
QueueNode Pool[PoolSize];
bool InUse[PoolSize];
std::mutex PoolGuard;

QueueNode* TakeNode() {
  const std::lock_guard<std::mutex> Guard(PoolGuard);
  for (int Index = 0; Index < PoolSize; ++Index)
    if (!InUse[Index]) {
      InUse[Index] = true;
      Pool[Index].Held.store(false, std::memory_order_relaxed);
      return &Pool[Index];
    }
  EndRunOnPlatformFailure("the CLH lock's node pool", "more threads at once than it holds");
}

void GiveNode(QueueNode* Node) {
  const std::lock_guard<std::mutex> Guard(PoolGuard);
  InUse[Node - Pool] = false;
}

// The node a thread enqueues next, and the one it waits on; the first goes
// back to the pool when the thread ends (no one waits on it any more then).
struct ThreadNodes {
  QueueNode* Mine = nullptr;
  QueueNode* Predecessor = nullptr;
  ~ThreadNodes() {
    if (Mine != nullptr)
      GiveNode(Mine);
  }
};
thread_local ThreadNodes Own;

} // namespace

struct alignas(64) PlatformLock {
  std::atomic<QueueNode*> Tail; // a released node when the lock is free
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  Lock->Tail.store(TakeNode(), std::memory_order_relaxed);
}

void DestroyLock(PlatformLock* Lock) {
  GiveNode(Lock->Tail.load(std::memory_order_relaxed));
}

void AcquireLock(PlatformLock* Lock) {
  if (Own.Mine == nullptr)
    Own.Mine = TakeNode();
  QueueNode* const Node = Own.Mine;
  Node->Held.store(true, std::memory_order_relaxed);
  QueueNode* const Predecessor = Lock->Tail.exchange(Node, std::memory_order_acq_rel);
  SpinUntil([Predecessor] { return !Predecessor->Held.load(std::memory_order_acquire); });
  Own.Predecessor = Predecessor;
}

void ReleaseLock(PlatformLock*) {
  Own.Mine->Held.store(false, std::memory_order_release);
  // The predecessor's node is no one else's now: it is this thread's next.
  Own.Mine = Own.Predecessor;
}
