// The MCS queue lock (Mellor-Crummey and Scott, 1991), from the C++ standard
// library's atomics: a waiter appends its own node to the queue with one
// exchange on the tail and spins on a flag in that node, on its own cache
// line, until its predecessor hands the lock over by clearing it. Handover in
// arrival order; no line is shared by all waiters. Waits as the other spin
// locks do (SpinWait.h). lockbench-mcs.
#include "locks/SpinWait.h"
#include "platform/Platform.h"

#include <atomic>

namespace {

struct alignas(64) QueueNode {
  std::atomic<QueueNode*> Next;
  std::atomic<bool> Waiting;
};

// A thread holds or waits for at most one lock, so one node a thread serves
// every acquire; it is free again once its release has handed the lock on.
thread_local QueueNode Own;

} // namespace

struct alignas(64) PlatformLock {
  std::atomic<QueueNode*> Tail; // the last node in the queue; null when free
};

PlatformLock BufferLock;

void InitialiseLock(PlatformLock* Lock) {
  Lock->Tail.store(nullptr, std::memory_order_relaxed);
}

void DestroyLock(PlatformLock*) {}

void AcquireLock(PlatformLock* Lock) {
  QueueNode* const Node = &Own;
  Node->Next.store(nullptr, std::memory_order_relaxed);
  Node->Waiting.store(true, std::memory_order_relaxed);
  QueueNode* const Predecessor = Lock->Tail.exchange(Node, std::memory_order_acq_rel);
  if (Predecessor == nullptr)
    return;
  Predecessor->Next.store(Node, std::memory_order_release);
  SpinUntil([Node] { return !Node->Waiting.load(std::memory_order_acquire); });
}

void ReleaseLock(PlatformLock* Lock) {
  QueueNode* const Node = &Own;
  QueueNode* Successor = Node->Next.load(std::memory_order_acquire);
  if (Successor == nullptr) {
    // No one behind: the queue empties, unless a waiter is joining right now.
    QueueNode* Expected = Node;
    if (Lock->Tail.compare_exchange_strong(Expected, nullptr, std::memory_order_acq_rel,
                                           std::memory_order_relaxed))
      return;
    SpinUntil([&] { return (Successor = Node->Next.load(std::memory_order_acquire)) != nullptr; });
  }
  Successor->Waiting.store(false, std::memory_order_release);
}
