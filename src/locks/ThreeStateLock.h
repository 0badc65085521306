// The three-state lock of the futex paper (Drepper, "Futexes Are Tricky"): 0
// free, 1 held, 2 held with waiters. Taking a free lock is one compare-
// exchange; a waiter marks the lock 2 and sleeps until a release that finds 2
// wakes one. The futex lock (Linux) and the WaitOnAddress lock (Windows) are
// this with their system's sleep and wake.
#pragma once

#include <atomic>

namespace ThreeState {

constexpr int Free = 0, Held = 1, Contended = 2;

// WaitWhileContended() sleeps while the word still reads Contended, and may
// return early: the state is looked at again either way.
template <typename Word, typename Sleep>
inline void Acquire(std::atomic<Word>* State, Sleep WaitWhileContended) {
  Word Seen = Free;
  if (State->compare_exchange_strong(Seen, Held, std::memory_order_acquire,
                                     std::memory_order_relaxed))
    return;
  // Taken: from now on the lock says it has a waiter, so that its release
  // wakes one, and this thread sleeps until it gets the lock.
  if (Seen != Contended)
    Seen = State->exchange(Contended, std::memory_order_acquire);
  while (Seen != Free) {
    WaitWhileContended();
    Seen = State->exchange(Contended, std::memory_order_acquire);
  }
}

template <typename Word, typename Wake>
inline void Release(std::atomic<Word>* State, Wake WakeOne) {
  if (State->exchange(Free, std::memory_order_release) == Contended)
    WakeOne();
}

} // namespace ThreeState
