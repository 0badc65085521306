// How the spin locks wait: the processor's pause hint on every spin, and the
// time slice yielded after a bounded spin, so that with more workers than
// processors a descheduled holder or next in line gets to run. One policy for
// every spin lock, so that they differ only in how they hand the lock over.
#pragma once

#include "Platform.h"

constexpr int SpinsBeforeYield = 128;

// Returns once Ready() is true.
template <typename Condition> inline void SpinUntil(Condition Ready) {
  for (int Spins = 0; !Ready();) {
    if (++Spins < SpinsBeforeYield) {
      PauseInSpin();
    } else {
      YieldTimeSlice();
      Spins = 0;
    }
  }
}
